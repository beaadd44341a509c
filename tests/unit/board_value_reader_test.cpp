/*
 * Checks number conversion on single tokens, then reads the shared table of file contents both as
 * one string and in small pieces. In the two reading tests a callback gathers the values in order,
 * and one helper compares them, the accepted count and the way the reading ended with the same
 * expected row. Reading whole and reading piecewise are therefore held to identical results.
 */
#include "data/board_value_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "board_reading_cases.h"
#include "data/board_value_conversion.h"

namespace mcmerge {
namespace {

using test::printable;
using test::readCases;

struct ConversionCase {
  std::string token;
  bool converts;
  // Compared only when `converts` is true; the 0.0f in refused rows is a filler.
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
    // No row expects -99, so a conversion that reports success without storing a value fails the
    // comparison below.
    float value = -99.0f;
    EXPECT_EQ(convertBoardValue(c.token.c_str(), value), c.converts) << printable(c.token);
    if (c.converts) {
      EXPECT_EQ(value, c.value) << printable(c.token);
    }
  }
}

struct Collected {
  std::vector<float> values;
  ReadOutcome outcome;
};

void expectRead(const Collected& collected, const std::vector<float>& values, ReadEnd end, const std::string& row) {
  EXPECT_EQ(collected.values, values) << row;
  // The reader's own count must match too, not just the number of callback calls.
  EXPECT_EQ(collected.outcome.valuesAccepted, values.size()) << row;
  EXPECT_EQ(collected.outcome.end, end) << row;
}

TEST(ReadBoardValues, FromMemory) {
  for (const auto& c : readCases) {
    Collected collected;
    collected.outcome = readBoardValues(c.content, [&](float value) { collected.values.push_back(value); });
    expectRead(collected, c.values, c.end, printable(c.content));
  }
}

// A file arrives in pieces wherever the reads happen to end: inside the first
// line, inside a number, on a comma. The values must not depend on where.
TEST(BoardValueReader, ReadsTheSameInPiecesOfAnySize) {
  // Size 1 cuts between all characters; size 5 cuts "h\n12.5,13.0,\n" into "h\n12.", "5,13." and
  // "0,\n", splitting both numbers.
  for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
    for (const auto& c : readCases) {
      Collected collected;
      // The callback holds a reference to `collected`, which must therefore be declared before the
      // reader and outlive it.
      BoardValueReader reader([&](float value) { collected.values.push_back(value); });
      // Feeding stops once `feed` returns false. The last piece may be shorter than `pieceSize`,
      // hence the `std::min`: `remove_prefix` must not go past the end. Empty content is never fed
      // at all.
      std::string_view rest = c.content;
      while (!rest.empty() && reader.feed(rest.substr(0, pieceSize))) rest.remove_prefix(std::min(pieceSize, rest.size()));
      // Called even after `feed` has returned false, since the outcome comes from here.
      collected.outcome = reader.finish();
      expectRead(collected, c.values, c.end, printable(c.content) + " in pieces of " + std::to_string(pieceSize));
    }
  }
}

}  // namespace
}  // namespace mcmerge
