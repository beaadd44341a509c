/*
 * Checks how a summary line is parsed into a record, and which problem is reported when it is
 * refused. A hand-written line for three boards serves as the sample: one test reads it field by
 * field, and the refusals mostly come from changing one piece of it. Another test formats computed
 * statistics and parses the result, which ties the reader to the writer, so a change of format has
 * to reach both.
 */
#include "data/summary_record_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/summary_line.h"
#include "statistics_of.h"

namespace mcmerge {
namespace {

// The 24 fields are the board count, 17 bins, two fixed 000 fields, then standard deviation,
// average, sum and sum of squares. Bin i is therefore field i + 2, counting from 1: the last bin,
// 16, is field 18.
const std::string threeBoards =
    "3,0000,0000,0001,0000,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0001,000,000,"
    "8.808928,17.583334,52.750000,1160.312500\r\n";

// `threeBoards` with the text `from` replaced once by `to`.
std::string threeBoardsWith(const std::string& from, const std::string& to) {
  std::string text = threeBoards;
  // Finds the first match only. "3," hits the board count because the line starts with it, and
  // ",000,000," cannot match inside the four-digit bins.
  const std::size_t at = text.find(from);
  // An ASSERT cannot be used in a function that returns a value. If `from` is missing, replace()
  // below throws std::out_of_range, so a mistyped case cannot pass on an unchanged line.
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(SummaryRecordText, ReadsEveryFieldOfALine) {
  const SummaryRecordReading reading = readSummaryRecord(threeBoards);
  // Has to stop the test on failure, since the record is dereferenced below.
  ASSERT_TRUE(reading.record) << reading.problem;
  EXPECT_EQ(reading.problem, "");
  const SummaryRecord& record = *reading.record;
  EXPECT_EQ(record.boardCount, 3u);
  MoistureHistogram bins{};
  bins[2] = bins[4] = bins[16] = 1;
  EXPECT_EQ(record.histogram, bins);
  // Exact comparison works because the text and the literal give the same double; a reader that
  // went through float would fail here.
  EXPECT_EQ(record.standardDeviation, 8.808928);
  EXPECT_EQ(record.average, 17.583334);
  EXPECT_EQ(record.sum, 52.75);
  EXPECT_EQ(record.sumOfSquares, 1160.3125);
}

// Whatever the rebuild writes reads back as the figures it wrote from.
TEST(SummaryRecordText, ReadsBackWhatTheRebuildWrites) {
  // Covers no boards, a single one, 8.9 and 9.0 on either side of the first bin's limit, negative
  // values, and magnitudes whose squares leave the float range: 1e20 squared is 1e40, above about
  // 3.4e38.
  const std::vector<std::vector<float>> runs = {
      {}, {12.5f}, {8.9f, 9.0f, 24.0f, 25.5f, -1.0f}, {-30.0f, -2.5f}, {1e20f, 1e20f}, {3e38f, 3e38f}, {-3e38f, -3e38f}};
  for (const std::vector<float>& values : runs) {
    const BoardStatistics statistics = statisticsOf(values);
    const std::string line = formatSummaryLine(statistics, statistics.average(), statistics.standardDeviation());
    const SummaryRecordReading reading = readSummaryRecord(line);
    ASSERT_TRUE(reading.record) << line << reading.problem;
    EXPECT_EQ(reading.record->boardCount, statistics.boardCount) << line;
    EXPECT_EQ(reading.record->histogram, statistics.histogram) << line;
    // Six decimals round by at most 5e-7, and the tolerance grows with figures above 1. Infinity
    // needs its own comparison, because infinity minus infinity is NaN and would fail the
    // tolerance check.
    const auto sameFigure = [](double read, float written) {
      return std::isinf(written) ? read == static_cast<double>(written)
                                 : std::fabs(read - written) <= 5e-7 * std::fmax(1.0, std::fabs(written));
    };
    EXPECT_TRUE(sameFigure(reading.record->average, statistics.average())) << line;
    EXPECT_TRUE(sameFigure(reading.record->standardDeviation, statistics.standardDeviation())) << line;
    EXPECT_TRUE(sameFigure(reading.record->sum, statistics.sum)) << line;
    EXPECT_TRUE(sameFigure(reading.record->sumOfSquares, statistics.sumOfSquares)) << line;
  }
}

TEST(SummaryRecordText, WideCountsAndNegativeFigures) {
  // Four digits are a minimum width, so 100000 is still one count. The average of -1 does not suit
  // boards in the highest bin, yet the line is accepted: figures are not checked against the bins.
  const std::string text =
      "100000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,100000,000,000,"
      "0.000000,-1.000000,-100000.000000,100000.000000\r\n";
  const SummaryRecordReading reading = readSummaryRecord(text);
  ASSERT_TRUE(reading.record) << reading.problem;
  EXPECT_EQ(reading.record->histogram[16], 100000u);
  EXPECT_EQ(reading.record->average, -1.0);
}

// `text` is a std::string because most cases build it at run time; the other two members point to
// literals.
struct RefusedCase {
  const char* label;
  std::string text;
  const char* problem;
};

TEST(SummaryRecordText, RefusesAnythingElseAndSaysWhy) {
  // In the overflow case the bins are 18446744073709551615 + 1 + 3, which wraps to 3 in 64 bits
  // and would equal the board count, so the addition itself must notice the overflow.
  const std::vector<RefusedCase> cases = {
      {"empty", "", "the file is empty"},
      {"no line end", threeBoards.substr(0, threeBoards.size() - 2), "the line does not end in CR LF"},
      {"LF alone", threeBoards.substr(0, threeBoards.size() - 2) + "\n", "the line does not end in CR LF"},
      {"a second line", threeBoards + threeBoards, "the file holds more than one line"},
      {"a blank line after it", threeBoards + "\r\n", "the file holds more than one line"},
      {"a field short", threeBoardsWith(",000,000,", ",000,"), "the line has 23 fields, not 24"},
      {"a field more", threeBoardsWith("\r\n", ",0.000000\r\n"), "the line has 25 fields, not 24"},
      {"trailing comma", threeBoardsWith("\r\n", ",\r\n"), "the line has 25 fields, not 24"},
      {"signed count", threeBoardsWith("3,", "+3,"), "field 1 (board count) is not a whole number"},
      {"blank in count", threeBoardsWith("3,", " 3,"), "field 1 (board count) is not a whole number"},
      {"count too large", threeBoardsWith("3,", "99999999999999999999,"),
       "field 1 (board count) is not a whole number"},
      {"short bin", threeBoardsWith("3,0000,", "3,000,"), "field 2 (bin below 9 %) is not a count of four digits or more"},
      {"letter in a bin", threeBoardsWith(",0001,0000,0001,", ",0001,00x0,0001,"),
       "field 5 (bin 11 %) is not a count of four digits or more"},
      {"not 000", threeBoardsWith(",000,000,", ",000,001,"), "field 20 (always 000) is not 000"},
      {"five decimals", threeBoardsWith("8.808928", "8.80893"),
       "field 21 (standard deviation) is not a figure with six decimals"},
      {"exponent", threeBoardsWith("17.583334", "1.758333e1"),
       "field 22 (average) is not a figure with six decimals"},
      {"no digits before the point", threeBoardsWith("52.750000", ".750000"),
       "field 23 (sum) is not a figure with six decimals"},
      {"plus sign", threeBoardsWith("1160.312500", "+1160.312500"),
       "field 24 (sum of squares) is not a figure with six decimals"},
      {"not a number", threeBoardsWith("1160.312500", "nan"),
       "field 24 (sum of squares) is not a figure with six decimals"},
      {"infinity spelled out", threeBoardsWith("1160.312500", "infinity"),
       "field 24 (sum of squares) is not a figure with six decimals"},
      {"bins above the count", threeBoardsWith("3,", "2,"), "bins do not add up to the board count"},
      {"bins below the count", threeBoardsWith("3,", "4,"), "bins do not add up to the board count"},
      {"bins that overflow", threeBoardsWith("3,0000,0000,", "3,18446744073709551615,0001,"),
       "bins do not add up to the board count"},
  };
  for (const RefusedCase& refused : cases) {
    const SummaryRecordReading reading = readSummaryRecord(refused.text);
    EXPECT_FALSE(reading.record) << refused.label;
    // The whole wording is compared, so rewording a problem in the reader means changing it here
    // too.
    EXPECT_EQ(reading.problem, refused.problem) << refused.label;
  }
}

}  // namespace
}  // namespace mcmerge
