// Standard output is the only account of a run: when it cannot be written (a
// full disk under a redirected log), both programs still finish their work,
// then say so on standard error and end with status 2, so that a scheduler
// sees the run as failed.

#include <cerrno>
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "board_files.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;

const std::string standardOutputFull =
    "Error occured: write: " + std::generic_category().message(ENOSPC) + ": standard output\n";

class UnwritableStandardOutputTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device whose writes all fail";
#endif
  }

  static ToolOptions intoFullDevice() {
    ToolOptions options;
    options.standardOutput = "/dev/full";
    return options;
  }
};

TEST_F(UnwritableStandardOutputTest, RunMergesThenSaysSoOnStandardErrorWithStatusTwo) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);

  const ToolRun result = runTool(toolBinary, standardArguments(false), intoFullDevice());

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.errorOutput, standardOutputFull);
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readTree(merge()),
            (Tree{{"3_045012.mc", boards::tenAndTwelve}, {"3_045000.mc", boards::summaryOfTwo}}));
}

struct RequestCase {
  const char* label;
  std::string binary;
  std::vector<std::string> arguments;
  int exitStatus;
};
void PrintTo(const RequestCase& testCase, std::ostream* out) { *out << testCase.label; }

class UnwritableStandardOutputRequestTest : public UnwritableStandardOutputTest,
                                            public ::testing::WithParamInterface<RequestCase> {};

// Every status but the refusal of a command line, which keeps its own, becomes 2.
INSTANTIATE_TEST_SUITE_P(
    Requests, UnwritableStandardOutputRequestTest,
    ::testing::Values(RequestCase{"MergeHelp", toolBinary, {"--help"}, 2},
                      RequestCase{"MergeVersion", toolBinary, {"--version"}, 2},
                      RequestCase{"MergeRefusedCommandLine", toolBinary, {"--verbose"}, 1},
                      RequestCase{"ReportHelp", reportBinary, {"--help"}, 2},
                      RequestCase{"ReportRefusedCommandLine", reportBinary, {}, 1}),
    caseName<RequestCase>);

TEST_P(UnwritableStandardOutputRequestTest, EndsWithItsStatusAndSaysSoOnStandardError) {
  const ToolRun result = runTool(GetParam().binary, GetParam().arguments, intoFullDevice());

  EXPECT_EQ(result.exitStatus, GetParam().exitStatus);
  EXPECT_EQ(result.errorOutput, standardOutputFull);
}

TEST_F(UnwritableStandardOutputTest, ReportWritesItsFileThenSaysSoOnStandardErrorWithStatusTwo) {
  writeFile(merge() / "3_045000.mc", boards::summaryOfTwo);
  const std::filesystem::path csv = root() / "runs.csv";

  const ToolRun result = runTool(reportBinary, {"--csv", fs::narrow(csv), fs::narrow(merge())}, intoFullDevice());

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.errorOutput, standardOutputFull);
  EXPECT_TRUE(std::filesystem::is_regular_file(csv));
}

struct ReaderGoneCase {
  const char* label;
  std::string binary;
};
void PrintTo(const ReaderGoneCase& testCase, std::ostream* out) { *out << testCase.label; }

class ReaderGoneTest : public UnwritableStandardOutputTest, public ::testing::WithParamInterface<ReaderGoneCase> {};

INSTANTIATE_TEST_SUITE_P(Programs, ReaderGoneTest,
                         ::testing::Values(ReaderGoneCase{"Merge", toolBinary}, ReaderGoneCase{"Report", reportBinary}),
                         caseName<ReaderGoneCase>);

// Output piped into a reader that has gone, as `| head -1` leaves it once head
// has its line: with SIGPIPE at its default, the first write would end the
// program at once, half-way through its work, with no line and no status
// file. Each program finishes its work instead and says so as for a full disk.
TEST_P(ReaderGoneTest, ProgramFinishesItsWorkThenSaysSoOnStandardErrorWithStatusTwo) {
  const bool merging = GetParam().binary == toolBinary;
  Tree arrivals;
  for (int package = 10; package < 40; ++package) arrivals["3_0450" + std::to_string(package) + ".mc"] = boards::tenAndTwelve;
  for (const auto& [name, content] : arrivals) writeFile(in() / name, content);
  writeFile(merge() / "3_046000.mc", boards::summaryOfTwo);
  const std::filesystem::path statusFile = root() / "status.json";
  const std::filesystem::path csv = root() / "runs.csv";
  ToolOptions readerGone;
  readerGone.standardOutputReaderGone = true;

  const ToolRun result =
      merging ? runTool(toolBinary, {"--status-file=" + fs::narrow(statusFile), fs::narrow(in()), fs::narrow(merge())},
                        readerGone)
              : runTool(reportBinary, {"--csv", fs::narrow(csv), fs::narrow(merge())}, readerGone);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.errorOutput, "Error occured: write: " + std::generic_category().message(EPIPE) + ": standard output\n");
  if (merging) {
    EXPECT_EQ(readTree(in()), Tree{});
    const Tree merged = readTree(merge());
    for (const auto& [name, content] : arrivals) EXPECT_EQ(merged.count(name), 1u) << name;
    EXPECT_NE(readFile(statusFile).find("\"exitStatus\": 2,"), std::string::npos);
  } else {
    EXPECT_TRUE(std::filesystem::is_regular_file(csv));
  }
}

}  // namespace
}  // namespace mcmerge::test
