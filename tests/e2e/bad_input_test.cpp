// Data files that are not what a meter writes: binary garbage, NUL bytes, huge
// tokens, endless commas. The run must not crash, must lose nothing, must read
// what the plain reading rule gives, and must not need memory in proportion to
// a token or a line.

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "data_ledger.h"
#include "reference_board_reader.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;

constexpr std::size_t tenMegabytes = 10 * 1024 * 1024;

std::string binaryGarbage() {
  std::mt19937 random(20240607);
  std::string content(256 * 1024, '\0');
  for (char& byte : content) byte = static_cast<char>(random() & 0xff);
  return content;
}
std::string nulBytes() { return std::string("h\0dr\n12.5\0junk,13.5,\0\0,14", 26); }
std::string digitsWithoutAComma() { return "header\n" + std::string(tenMegabytes, '7'); }
std::string digitsAfterAPoint() { return "header\n0." + std::string(tenMegabytes, '7') + ",12.5"; }
std::string leadingZeros() { return "header\n" + std::string(tenMegabytes, '0') + "12.5,3"; }
std::string leadingWhiteSpace() { return "header\n" + std::string(tenMegabytes, ' ') + "\n12.5,3"; }
std::string trailingText() { return "header\n12.5" + std::string(tenMegabytes, 'x') + ",13"; }
std::string aMillionCommas() { return "header\n12.5" + std::string(1000000, ','); }
std::string aMegabyteFirstLine() { return std::string(1024 * 1024, 'x') + "\n10.5,12.25,30"; }
std::string noLineEndAtAll() { return std::string(tenMegabytes, '5'); }
std::string aMillionValues() {
  std::string content = "header\n";
  for (int i = 0; i < 1000000; ++i) content += "12.5,";
  return content;
}

struct BadInput {
  const char* what;
  std::string (*content)();
  bool boundedMemory;  // whether memory must stay far below the file's size
};

// The figures a complete run prints for the summary of its one data file.
std::string boardsLine(const ToolRun& result) {
  static const std::regex line(R"(-> boards=\d+, avg=[^\n]*\n)");
  std::smatch match;
  return std::regex_search(result.output, match, line) ? match.str() : "";
}

class BadInputTest : public ToolTest, public ::testing::WithParamInterface<BadInput> {
 protected:
  // Runs the tool on the one data file `content` and returns its peak memory in kB.
  std::uint64_t runOn(const std::string& content, ToolRun& result) {
    stdfs::remove_all(in());
    stdfs::remove_all(merge());
    stdfs::create_directories(in());
    writeFile(in() / "3_045012.mc", content);
    const stdfs::path report = root() / "peak-memory";
    ToolOptions options;
    options.environment = {{"MCMERGE_PEAK_MEMORY_REPORT", report.string()}};
    result = run(standardArguments(false), options, faultInjectedBinary);
    return std::stoull(readFile(report));
  }
};

TEST_P(BadInputTest, IsReadAsThePlainRuleSaysWithoutCrashOrLoss) {
#ifdef _WIN32
  if (GetParam().content == digitsAfterAPoint)
    GTEST_SKIP() << "mingw-w64's strtof takes hours over ten million digits after a point, so the plain reading "
                    "to compare with cannot be had";
#endif
  ToolRun small;
  const std::uint64_t baseline = runOn("header\n12.5\n", small);
  const std::string content = GetParam().content();
  const std::vector<float> expected = referenceBoardValues(content);
  DataLedger ledger;
  ledger.add("3_045012.mc", content, false);

  ToolRun result;
  const std::uint64_t peak = runOn(content, result);

  EXPECT_EQ(result.exitStatus, 0) << result.output.substr(0, 4000);
  EXPECT_EQ(ledger.problems(in(), merge(), true), std::vector<std::string>{});
  const std::string line = boardsLine(result);
  EXPECT_TRUE(line.starts_with("-> boards=" + std::to_string(expected.size()) + ",")) << line;
  EXPECT_TRUE(readFile(merge() / "3_045000.mc").starts_with(std::to_string(expected.size()) + ","));
  if (expected.size() == 1) {
    char average[32];
    std::snprintf(average, sizeof average, "%g", static_cast<double>(expected[0]));
    EXPECT_TRUE(line.starts_with("-> boards=1, avg=" + std::string(average) + ",")) << line;
  }
  if (GetParam().boundedMemory) {
    // Loose on purpose: a token held whole would take the file's size. Two runs
    // on files alike differ in peak by up to some 300 kB under the sanitizers,
    // however the file is read, which a megabyte's quarter alone did not cover.
    constexpr std::uint64_t noiseKilobytes = 512;
    EXPECT_LT(peak, baseline + content.size() / 1024 / 4 + noiseKilobytes) << "baseline " << baseline << " kB";
  }
}

INSTANTIATE_TEST_SUITE_P(DataFiles, BadInputTest,
                         ::testing::Values(BadInput{"BinaryGarbage", binaryGarbage, false},
                                           BadInput{"NulBytes", nulBytes, false},
                                           BadInput{"TenMegabytesOfDigitsWithoutAComma", digitsWithoutAComma, true},
                                           BadInput{"TenMegabytesOfDigitsAfterAPoint", digitsAfterAPoint, true},
                                           BadInput{"TenMegabytesOfLeadingZeros", leadingZeros, true},
                                           BadInput{"TenMegabytesOfLeadingWhiteSpace", leadingWhiteSpace, true},
                                           BadInput{"TenMegabytesOfTrailingText", trailingText, true},
                                           BadInput{"AMillionCommas", aMillionCommas, false},
                                           BadInput{"AMegabyteFirstLine", aMegabyteFirstLine, true},
                                           BadInput{"TenMegabytesWithoutALineEnd", noLineEndAtAll, true},
                                           BadInput{"AMillionValues", aMillionValues, false}),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

}  // namespace
}  // namespace mcmerge::test
