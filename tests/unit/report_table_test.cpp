/*
 * Checks the report as a person reads it in a terminal: a heading, one line per run, a blank line
 * and a legend. The table tests compare lines by index, so a line added to the layout shifts the
 * indices used here. The sparkline tests feed the histogram column's function directly, where the
 * rounding of bar heights can be seen bin by bin.
 */
#include "report/report_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "report/sparkline.h"
#include "report_rows_fixture.h"

namespace mcmerge {
namespace {

TEST(ReportTable, AlignsEveryColumnAndShowsProblemsInTheirRow) {
  // Widths count characters, not bytes: the sign for "at least" takes three bytes in UTF-8 but one
  // column, so 33.3 is padded to the nine characters of its heading. Bars are scaled within a run,
  // which is why 1 board and 123456 boards both give a full block. The last run averages 9.5 but
  // has no mark, as no dry limit is set.
  const std::vector<std::string> expected = {
      "kiln  run  boards  average %  std dev %  wet \u226519 %  histogram",
      "   3  045       3      17.58       8.81       33.3  |  \u2588 \u2588           \u2588|  WET",
      "   3  046  3_046000.mc: the line has 23 fields, not 24",
      "   7  005  123456       9.50       0.25        0.0  | \u2588               |",
      "",
      "wet: boards at 19 % moisture or above",
      "histogram: below 9 %, each whole percent from 9 % to 23 %, 24 % and above; "
      "heights scaled to the run's largest bin, a space for none",
      "WET: a run whose average or share of wet boards is 19 % or above",
  };
  EXPECT_EQ(formatReportTable(test::reportRows(), {19, std::nullopt}, CharacterSet::utf8), expected);
}

TEST(ReportTable, DryLimitMarksAnOverDriedRunAndExplainsTheMark) {
  const std::vector<std::string> lines = formatReportTable(test::reportRows(), {19, 10}, CharacterSet::utf8);
  // One more than without a dry limit, for the legend of DRY. The assertion stops the test before
  // the indexing below could pass the end.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[1], "   3  045       3      17.58       8.81       33.3  |  \u2588 \u2588           \u2588|  WET");
  EXPECT_EQ(lines[2], "   3  046  3_046000.mc: the line has 23 fields, not 24") << "a row without figures has no mark";
  EXPECT_EQ(lines[3], "   7  005  123456       9.50       0.25        0.0  | \u2588               |  DRY");
  EXPECT_EQ(lines[7], "WET: a run whose average or share of wet boards is 19 % or above");
  EXPECT_EQ(lines[8], "DRY: a run whose average is below 10 %");
}

TEST(ReportTable, ShowsOddBytesOfAProblemEscaped) {
  const std::vector<std::string> lines = formatReportTable({test::rowQuotingOddBytes()}, {19, std::nullopt}, CharacterSet::utf8);
  ASSERT_GE(lines.size(), 2u);
  // Unlike in the CSV report, the quotes in the problem are not doubled.
  EXPECT_EQ(lines[1], R"(   3  046  3_046000.mc: field 2 holds "a\x09b\x0D\x0A\x1B[31m\xE9")");
}

TEST(ReportTable, WetLimitMovesTheShareAndItsHeading) {
  const std::vector<std::string> lines = formatReportTable(test::reportRows(), {10, std::nullopt}, CharacterSet::utf8);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "kiln  run  boards  average %  std dev %  wet \u226510 %  histogram");
  // The first 50 characters are the columns before the histogram. All three boards, in the bins of
  // 10 %, 12 % and 24 % and above, now count as wet, so the share rises from 33.3 to 100.0.
  EXPECT_EQ(lines[1].substr(0, 50), "   3  045       3      17.58       8.81      100.0");
  EXPECT_TRUE(lines[1].ends_with("|  WET")) << "every board is wet at 10 %";
  EXPECT_TRUE(lines[3].ends_with("|")) << "no board at 10 % or above, and an average below it";
  EXPECT_EQ(lines[5], "wet: boards at 10 % moisture or above");
}

TEST(Sparkline, ScalesToTheLargestBinRoundingUpAndLeavesEmptyBinsBlank) {
  // A bar's level is the count times 8 over the largest count, rounded up: 3 of 16 gives 1.5, so
  // level 2. Rounding up keeps a single board visible in a large run. With every bin empty there
  // is no largest count to scale by, and the result is 17 spaces.
  MoistureHistogram histogram{};
  histogram[1] = 1;    // 1/16 of the largest: rounded up to the lowest block
  histogram[2] = 8;    // one half
  histogram[3] = 16;   // the largest
  histogram[4] = 3;    // 1.5 eighths: two
  histogram[16] = 15;  // 7.5 eighths: a full block
  EXPECT_EQ(sparkline(histogram, CharacterSet::utf8), " \u2581\u2584\u2588\u2582           \u2588");
  EXPECT_EQ(sparkline(MoistureHistogram{}, CharacterSet::utf8), std::string(17, ' '));
}

// A terminal whose character set is not UTF-8 (cron's "C" locale) gets the
// same table in ASCII: nothing but the heading's sign and the histogram changes.
TEST(ReportTable, InAsciiUsesNoOtherCharacter) {
  const std::vector<std::string> utf8 = formatReportTable(test::reportRows(), {19, 10}, CharacterSet::utf8);
  const std::vector<std::string> ascii = formatReportTable(test::reportRows(), {19, 10}, CharacterSet::ascii);
  ASSERT_EQ(ascii.size(), utf8.size());
  EXPECT_EQ(ascii[0], "kiln  run  boards  average %  std dev %  wet >=19 %  histogram");
  EXPECT_EQ(ascii[1], "   3  045       3      17.58       8.81        33.3  |  @ @           @|  WET");
  EXPECT_EQ(ascii[3], "   7  005  123456       9.50       0.25         0.0  | @               |  DRY");
  for (std::size_t index = 0; index < ascii.size(); ++index) {
    // A byte of a UTF-8 sequence fails this check whether char is signed or not: it is either
    // below the space or above the tilde.
    for (const char c : ascii[index])
      EXPECT_TRUE(c >= ' ' && c <= '~') << "line " << index << ": " << ascii[index];
    if (index != 0 && index != 1 && index != 3) {
      EXPECT_EQ(ascii[index], utf8[index]);
    }
  }
}

TEST(Sparkline, InAsciiScalesToNinthsOfTheLargestBin) {
  // Nine levels here instead of eight, again rounded up: 1 of 18 is 0.5 and 2 of 18 is exactly 1,
  // so both show the lowest character.
  MoistureHistogram histogram{};
  histogram[0] = 18;   // the largest: "@"
  histogram[1] = 1;    // 1/18: rounded up to the lowest level
  histogram[2] = 9;    // one half: 4.5 ninths, five
  histogram[3] = 2;    // exactly one ninth
  histogram[4] = 17;   // 8.5 ninths: nine
  histogram[5] = 16;   // 8 ninths
  EXPECT_EQ(sparkline(histogram, CharacterSet::ascii), "@.+.@%" + std::string(11, ' '));
  EXPECT_EQ(sparkline(MoistureHistogram{}, CharacterSet::ascii), std::string(17, ' '));
}

}  // namespace
}  // namespace mcmerge
