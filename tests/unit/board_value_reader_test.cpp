#include "data/board_value_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "file_tree.h"
#include "scoped_fault_hook.h"
#include "fs/fs_ops.h"
#include "scoped_temp_dir.h"

namespace mcmerge {
namespace {

std::string printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (c == '\t') shown += "\\t";
    else shown += c;
  }
  return "\"" + shown + "\"";
}

struct ConversionCase {
  std::string token;
  bool converts;
  float value;
};

TEST(ConvertBoardValue, TakesTheLeadingNumberAfterWhiteSpace) {
  const ConversionCase cases[] = {
      {"12.5", true, 12.5f},
      {"30\n", true, 30.0f},
      {"  7", true, 7.0f},
      {"\n\t 3.25\r\n", true, 3.25f},
      {"12.5abc", true, 12.5f},
      {"11.0\n10.5", true, 11.0f},
      {"-1", true, -1.0f},
      {"+2", true, 2.0f},
      {".5", true, 0.5f},
      {"5.", true, 5.0f},
      {"1e3", true, 1000.0f},
      {"1E-2", true, 0.01f},
      {"3.4028235e38", true, 3.4028235e38f},
      {"", false, 0.0f},
      {" ", false, 0.0f},
      {"\n", false, 0.0f},
      {"abc", false, 0.0f},
      {"-", false, 0.0f},
      {".", false, 0.0f},
      {"e5", false, 0.0f},
      {"1e39", false, 0.0f},
      {"-1e39", false, 0.0f},
      {"3.5e38", false, 0.0f},
      // Not finite: a summary has no room for it, so it is refused like no number.
      {"nan", false, 0.0f},
      {"NAN", false, 0.0f},
      {"-nan", false, 0.0f},
      {"nan()", false, 0.0f},
      {"nan(0x1f)", false, 0.0f},
      {"nan(123)", false, 0.0f},
      {"nan(12", false, 0.0f},
      {"nan(" + std::string(300, '0') + "1)", false, 0.0f},
      {"nan(" + std::string(300, '9') + ")", false, 0.0f},
      {"inf", false, 0.0f},
      {"-INF", false, 0.0f},
      {"infinity", false, 0.0f},
      {"+Infinity", false, 0.0f},
      {"  inf", false, 0.0f},
      {"\n\tnan\r\n", false, 0.0f},
      {"infinityx", false, 0.0f},
      {"inf\n10.5", false, 0.0f},
  };
  for (const auto& c : cases) {
    float value = -99.0f;
    EXPECT_EQ(convertBoardValue(c.token.c_str(), value), c.converts) << printable(c.token);
    if (c.converts) {
      EXPECT_EQ(value, c.value) << printable(c.token);
    }
  }
}

struct ReadCase {
  std::string content;
  std::vector<float> values;
  ReadEnd end;
};

const ReadCase readCases[] = {
    {"", {}, ReadEnd::complete},
    {"header without line end", {}, ReadEnd::complete},
    {"header\n", {}, ReadEnd::complete},
    // Values on the first line go with it.
    {"12.5,13\n", {}, ReadEnd::complete},
    {"h,1,2\n3", {3.0f}, ReadEnd::complete},
    {"h\n10.5,12.25,30\n", {10.5f, 12.25f, 30.0f}, ReadEnd::complete},
    {"h\r\n3,4\r\n", {3.0f, 4.0f}, ReadEnd::complete},
    {"h\n5", {5.0f}, ReadEnd::complete},
    // A trailing comma leaves only white space after it: the file ends normally.
    {"h\n12.5,13.0,\n", {12.5f, 13.0f}, ReadEnd::complete},
    {"h\r\n12.5,13.0,\r\n", {12.5f, 13.0f}, ReadEnd::complete},
    {"h\n12.5,13.0, \t\n\n", {12.5f, 13.0f}, ReadEnd::complete},
    {"h\n12.5,", {12.5f}, ReadEnd::complete},
    // Only commas separate: "11.0\n10.5" is one token and gives 11.0.
    {"h\n12.3,11.0\n10.5,9.8\n", {12.3f, 11.0f, 9.8f}, ReadEnd::complete},
    {"h\n\n\n7,8", {7.0f, 8.0f}, ReadEnd::complete},
    {"h\n12.5abc,  7\n", {12.5f, 7.0f}, ReadEnd::complete},
    {"h\n-0.5,+3,.25,4.,1e2\n", {-0.5f, 3.0f, 0.25f, 4.0f, 100.0f}, ReadEnd::complete},
    // A token that does not convert stops the file and keeps what came before.
    {"h\n12.5,,13.0\n", {12.5f}, ReadEnd::unreadableValue},
    {"h\n12.5,\n,13.0\n", {12.5f}, ReadEnd::unreadableValue},
    {"h\n,5\n", {}, ReadEnd::unreadableValue},
    {"h\n1,abc,2\n", {1.0f}, ReadEnd::unreadableValue},
    {"h\n1,abc\n", {1.0f}, ReadEnd::unreadableValue},
    {"h\n1,1e39,2\n", {1.0f}, ReadEnd::unreadableValue},
    {"h\n1,2,-1e39", {1.0f, 2.0f}, ReadEnd::unreadableValue},
    {"h\n12.5,nan,13.0\n", {12.5f}, ReadEnd::unreadableValue},
    {"h\n12.5,-INF,13.0\n", {12.5f}, ReadEnd::unreadableValue},
    {"h\nnan(0x1f),1\n", {}, ReadEnd::unreadableValue},
    {"h\n1,2,  infinity\n", {1.0f, 2.0f}, ReadEnd::unreadableValue},
};

struct Collected {
  std::vector<float> values;
  ReadOutcome outcome;
};

Collected readFromMemory(std::string_view content) {
  Collected collected;
  collected.outcome = readBoardValues(content, [&](float value) { collected.values.push_back(value); });
  return collected;
}

Collected readFromFile(const std::filesystem::path& path) {
  fs::InputFile file(path);
  EXPECT_FALSE(file.openError()) << path;
  Collected collected;
  collected.outcome = readBoardValues(file, [&](float value) { collected.values.push_back(value); });
  return collected;
}

void expectRead(const Collected& collected, const std::vector<float>& values, ReadEnd end,
                const std::string& row) {
  EXPECT_EQ(collected.values, values) << row;
  EXPECT_EQ(collected.outcome.valuesAccepted, values.size()) << row;
  EXPECT_EQ(collected.outcome.end, end) << row;
  EXPECT_FALSE(collected.outcome.error) << row;
}

TEST(ReadBoardValues, FromMemory) {
  for (const auto& c : readCases) {
    expectRead(readFromMemory(c.content), c.values, c.end, printable(c.content));
  }
}

TEST(ReadBoardValues, FromAFileReadsTheSameAsFromMemory) {
  const test::ScopedTempDir scratch;
  const std::filesystem::path data = scratch.path() / "3_045012.mc";
  for (const auto& c : readCases) {
    test::writeFile(data, c.content);
    expectRead(readFromFile(data), c.values, c.end, printable(c.content));
  }
}

// The file is read in pieces of 64 KiB; moving the text across that boundary
// puts it inside the first line's end, inside a number and on each comma.
TEST(ReadBoardValues, ValuesAcrossTheFileReadBoundary) {
  const test::ScopedTempDir scratch;
  const std::filesystem::path data = scratch.path() / "3_045012.mc";
  constexpr std::size_t pieceSize = 1 << 16;
  for (std::size_t headerLength = pieceSize - 16; headerLength <= pieceSize + 2; ++headerLength) {
    const std::string row = "header of " + std::to_string(headerLength);
    test::writeFile(data, std::string(headerLength, 'x') + "\n1.5,123.25,2,\n");
    expectRead(readFromFile(data), {1.5f, 123.25f, 2.0f}, ReadEnd::complete, row);
    test::writeFile(data, std::string(headerLength, 'x') + "\n1.5,,2\n");
    expectRead(readFromFile(data), {1.5f}, ReadEnd::unreadableValue, row);
  }
}

TEST(ReadBoardValues, ManyPiecesOfValues) {
  const test::ScopedTempDir scratch;
  const std::filesystem::path data = scratch.path() / "3_045012.mc";
  std::string content = "header\r\n";
  std::vector<float> expected;
  for (int i = 0; i < 40000; ++i) {
    const int hundredths = (i * 7919) % 4000;
    const std::string text = std::to_string(hundredths / 100) + "." + std::to_string(100 + hundredths % 100).substr(1);
    content += text + (i % 12 == 11 ? ",\r\n" : ",");
    expected.push_back(std::stof(text));
  }
  ASSERT_GT(content.size(), 3u * (1u << 16));
  test::writeFile(data, content);
  expectRead(readFromFile(data), expected, ReadEnd::complete, "40000 values");
  expectRead(readFromMemory(content), expected, ReadEnd::complete, "40000 values in memory");
}

TEST(FailingReads, AReadErrorEndsTheFileKeepingTheValuesBeforeIt) {
  const test::ScopedTempDir scratch;
  const std::filesystem::path data = scratch.path() / "3_045012.mc";
  // The first piece ends inside the second value of the line below the header.
  test::writeFile(data, std::string((1 << 16) - 4, 'x') + "\n1,23,4\n");
  int reads = 0;
  const test::ScopedFaultHook hook([&](std::string_view call, const std::filesystem::path&) {
    if (call == "read" && ++reads == 2) return std::make_error_code(std::errc::io_error);
    return std::error_code{};
  });
  const Collected collected = readFromFile(data);
  EXPECT_EQ(collected.values, std::vector<float>{1.0f});
  EXPECT_EQ(collected.outcome.valuesAccepted, 1u);
  EXPECT_EQ(collected.outcome.end, ReadEnd::readFailed);
  EXPECT_EQ(collected.outcome.error, std::make_error_code(std::errc::io_error));
}

}  // namespace
}  // namespace mcmerge
