#include "report/report_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_rows_fixture.h"

namespace mcmerge {
namespace {

TEST(ReportCsv, QuotesOnlyFieldsThatNeedItAndDoublesQuotes) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", ""},
      {"3_045000.mc", "3_045000.mc"},
      {"a, b", "\"a, b\""},
      {"say \"dry\"", "\"say \"\"dry\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(csvField(text), field) << text;
}

TEST(ReportCsv, OneRecordPerRunWithTheBinsAsColumns) {
  std::string expected =
      "kiln,run,summary,boards,average %,standard deviation %,wet limit %,wet boards,wet share %,bin below 9 %,"
      "bin 9 %,bin 10 %,bin 11 %,bin 12 %,bin 13 %,bin 14 %,bin 15 %,bin 16 %,bin 17 %,bin 18 %,bin 19 %,bin 20 %,"
      "bin 21 %,bin 22 %,bin 23 %,bin 24 % and above,sum,sum of squares,problem\r\n"
      "3,45,3_045000.mc,3,17.583334,8.808928,19,1,33.33,0,0,1,0,1,0,0,0,0,0,0,0,0,0,0,0,1,52.750000,1160.312500,\r\n";
  // Every figure of the row that does not parse is empty: 25 of them.
  expected += "3,46,3_046000.mc" + std::string(25, ',') + ",\"the line has 23 fields, not 24\"\r\n";
  expected +=
      "7,5,7_005000.mc,123456,9.500000,0.250000,19,0,0.00,0,123456,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
      "1172832.000000,11149632.000000,\r\n";
  EXPECT_EQ(formatReportCsv(test::reportRows(), 19), expected);
}

TEST(ReportCsv, ShowsOddBytesOfAProblemEscaped) {
  const std::string csv = formatReportCsv({test::rowQuotingOddBytes()}, 19);
  EXPECT_TRUE(csv.ends_with("\n3,46,3_046000.mc" + std::string(25, ',') +
                            R"(,"field 2 holds ""a\x09b\x0D\x0A\x1B[31m\xE9""")" + "\r\n"))
      << csv;
}

}  // namespace
}  // namespace mcmerge
