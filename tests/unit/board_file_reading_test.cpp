/*
 * Tests that board values read from a file match the expected ones, also where numbers and line
 * ends fall across read boundaries, and that a read error keeps the values before it. The readFrom
 * helpers gather the values passed to the callback beside the returned outcome, and expectReading
 * checks both against the expectation.
 */
#include "core/board_file_reading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "board_reading_cases.h"
#include "file_tree.h"
#include "fs/fs_ops.h"
#include "scoped_fault_hook.h"
#include "scoped_temp_dir.h"

namespace mcmerge {
namespace {

using test::printable;
using test::readCases;

struct CollectedReading {
  std::vector<float> values;
  BoardFileReading outcome;
};

// There is no file to fail here, so outcome.readError keeps its initial state.
CollectedReading readFromMemory(std::string_view content) {
  CollectedReading collected;
  collected.outcome.values = readBoardValues(content, [&](float value) { collected.values.push_back(value); });
  return collected;
}

CollectedReading readFromFile(const std::filesystem::path& path) {
  fs::InputFile file(path);
  // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void.
  EXPECT_FALSE(file.openError()) << path;
  CollectedReading collected;
  collected.outcome = readBoardFile(file, [&](float value) { collected.values.push_back(value); });
  return collected;
}

void expectReading(const CollectedReading& collected, const std::vector<float>& values, ReadEnd end,
                const std::string& row) {
  EXPECT_EQ(collected.values, values) << row;
  EXPECT_EQ(collected.outcome.values.valuesAccepted, values.size()) << row;
  EXPECT_EQ(collected.outcome.values.end, end) << row;
  EXPECT_FALSE(collected.outcome.readError) << row;
}

TEST(ReadBoardFile, FromAFileReadsTheSameAsFromMemory) {
  const test::ScopedTempDir scratch;
  const std::filesystem::path data = scratch.path() / "3_045012.mc";
  for (const auto& c : readCases) {
    test::writeFile(data, c.content);
    expectReading(readFromFile(data), c.values, c.end, printable(c.content));
  }
}

// The file is read in pieces of 64 KiB; moving the text across that boundary
// puts it inside the first line's end, inside a number and on each comma.
TEST(ReadBoardFile, ValuesAcrossTheFileReadBoundary) {
  const test::ScopedTempDir scratch;
  const std::filesystem::path data = scratch.path() / "3_045012.mc";
  constexpr std::size_t pieceSize = 1 << 16;
  // At the shortest header the content is 65520 + 1 + 14 = 65535 bytes and just fits into one
  // piece. At 65528 the boundary splits 123.25 after its 123, and at 65536 the line end is the
  // first byte of the second piece.
  for (std::size_t headerLength = pieceSize - 16; headerLength <= pieceSize + 2; ++headerLength) {
    const std::string row = "header of " + std::to_string(headerLength);
    test::writeFile(data, std::string(headerLength, 'x') + "\n1.5,123.25,2,\n");
    expectReading(readFromFile(data), {1.5f, 123.25f, 2.0f}, ReadEnd::complete, row);
    // The empty field between the commas ends the reading, so the 2 after it must not be
    // delivered.
    test::writeFile(data, std::string(headerLength, 'x') + "\n1.5,,2\n");
    expectReading(readFromFile(data), {1.5f}, ReadEnd::unreadableValue, row);
  }
}

TEST(ReadBoardFile, ManyPiecesOfValues) {
  const test::ScopedTempDir scratch;
  const std::filesystem::path data = scratch.path() / "3_045012.mc";
  std::string content = "header\r\n";
  std::vector<float> expected;
  for (int i = 0; i < 40000; ++i) {
    // 7919 and 4000 have no common factor, so all 4000 values from 0.00 to 39.99 occur before any
    // repeats.
    const int hundredths = (i * 7919) % 4000;
    // Adding 100 and dropping the first digit keeps a leading zero: 1205 gives "12" and, from 105,
    // "05".
    const std::string text = std::to_string(hundredths / 100) + "." + std::to_string(100 + hundredths % 100).substr(1);
    // Twelve values make a line. As 40000 = 3333 * 12 + 4, the last line holds four values and has
    // no line end, which must still count as complete.
    content += text + (i % 12 == 11 ? ",\r\n" : ",");
    expected.push_back(std::stof(text));
  }
  // Guards the test's purpose: the content has to span more than three pieces.
  ASSERT_GT(content.size(), 3u * (1u << 16));
  test::writeFile(data, content);
  expectReading(readFromFile(data), expected, ReadEnd::complete, "40000 values");
  expectReading(readFromMemory(content), expected, ReadEnd::complete, "40000 values in memory");
}

TEST(FailingReads, AReadErrorEndsTheFileKeepingTheValuesBeforeIt) {
  const test::ScopedTempDir scratch;
  const std::filesystem::path data = scratch.path() / "3_045012.mc";
  // The first piece ends inside the second value of the line below the header.
  test::writeFile(data, std::string((1 << 16) - 4, 'x') + "\n1,23,4\n");
  int reads = 0;
  const test::ScopedFaultHook hook([&](std::string_view call, const std::filesystem::path&) {
    // The second read alone fails; the first delivers the piece ending in "1,2".
    if (call == "read" && ++reads == 2) return std::make_error_code(std::errc::io_error);
    return std::error_code{};
  });
  const CollectedReading collected = readFromFile(data);
  // The 2 was cut off from its 3 by the error, so it must not be passed on as a value of its own.
  EXPECT_EQ(collected.values, std::vector<float>{1.0f});
  EXPECT_EQ(collected.outcome.values.valuesAccepted, 1u);
  EXPECT_EQ(collected.outcome.readError, std::make_error_code(std::errc::io_error));
}

}  // namespace
}  // namespace mcmerge
