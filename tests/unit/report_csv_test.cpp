/*
 * Checks the CSV report byte for byte, from the quoting of a single field to whole records,
 * because a reader finds each figure by its position. Rows come from the shared fixture, while
 * limits and separator are passed with each call, so the same three runs serve for commas and for
 * semicolons with decimal commas.
 */
#include "report/report_csv.h"

#include <gtest/gtest.h>

#include <optional>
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
  // Empty text stays empty rather than becoming a pair of quotes, and a lone carriage return needs
  // quotes just as a newline does.
  for (const auto& [text, field] : cases) EXPECT_EQ(csvField(text, ','), field) << text;
  EXPECT_EQ(csvField("a, b", ';'), "a, b") << "a comma is no separator then";
  EXPECT_EQ(csvField("a; b", ';'), "\"a; b\"");
  EXPECT_EQ(csvField("a\tb", '\t'), "\"a\tb\"");
}

TEST(ReportCsv, SeparatorIsATabOrPunctuationThatCannotBeMisread) {
  for (const char separator : {',', ';', '\t', '|', ':', '/'}) EXPECT_TRUE(isCsvSeparator(separator)) << separator;
  for (const char separator : {'"', '.', '\r', '\n', '\0', ' ', '0', '9', 'a', 'Z', '\x7f', '\xe2'})
    EXPECT_FALSE(isCsvSeparator(separator)) << int(separator);
}

TEST(ReportCsv, OneRecordPerRunWithTheBinsAsColumns) {
  // The first run is wet by its share alone: 1 of 3 boards is 33.33 %, above 19, while its average
  // of 17.58 is not. The last is dry because 9.5 is below the dry limit of 10.
  std::string expected =
      "kiln,run,summary,boards,average %,standard deviation %,wet limit %,wet boards,wet share %,bin below 9 %,"
      "bin 9 %,bin 10 %,bin 11 %,bin 12 %,bin 13 %,bin 14 %,bin 15 %,bin 16 %,bin 17 %,bin 18 %,bin 19 %,bin 20 %,"
      "bin 21 %,bin 22 %,bin 23 %,bin 24 % and above,sum,sum of squares,problem,flag\r\n"
      "3,45,3_045000.mc,3,17.583334,8.808928,19,1,33.33,0,0,1,0,1,0,0,0,0,0,0,0,0,0,0,0,1,52.750000,1160.312500,,"
      "wet\r\n";
  // Every figure of the row that does not parse is empty: 25 of them; so is its flag.
  expected += "3,46,3_046000.mc" + std::string(25, ',') + ",\"the line has 23 fields, not 24\",\r\n";
  expected +=
      "7,5,7_005000.mc,123456,9.500000,0.250000,19,0,0.00,0,123456,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
      "1172832.000000,11149632.000000,,dry\r\n";
  EXPECT_EQ(formatReportCsv(test::reportRows(), {19, 10}, ','), expected);
}

// A spreadsheet in a European locale splits at semicolons and reads a comma as the decimal mark.
TEST(ReportCsv, SemicolonSeparatorGivesDecimalCommas) {
  std::vector<KilnRunRow> rows = test::reportRows();
  // The fixture's own problem holds a comma, which needs no quotes between semicolons; this one
  // holds the separator itself.
  rows[1].problem = "field 3; not a number";
  const std::string csv = formatReportCsv(rows, {19, std::nullopt}, ';');

  EXPECT_TRUE(csv.starts_with("kiln;run;summary;boards;average %;standard deviation %;wet limit %;")) << csv;
  EXPECT_NE(csv.find("\r\n3;45;3_045000.mc;3;17,583334;8,808928;19;1;33,33;0;0;1;0;1;0;0;0;0;0;0;0;0;0;0;0;1;"
                     "52,750000;1160,312500;;wet\r\n"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\r\n3;46;3_046000.mc" + std::string(25, ';') + ";\"field 3; not a number\";\r\n"),
            std::string::npos)
      << csv;
  // The points in file names are meant to stay, so they are taken out before looking for one in a
  // figure.
  std::string withoutFileNames = csv;
  for (std::size_t at; (at = withoutFileNames.find(".mc")) != std::string::npos;) withoutFileNames.erase(at, 3);
  EXPECT_EQ(withoutFileNames.find('.'), std::string::npos) << "no figure keeps a decimal point";
}

TEST(ReportCsv, ShowsOddBytesOfAProblemEscaped) {
  const std::string csv = formatReportCsv({test::rowQuotingOddBytes()}, {19, std::nullopt}, ',');
  // Each odd byte is expected as a backslash, an x and two hex digits, so the line end inside the
  // problem cannot split the record. The quotes are doubled as well.
  EXPECT_TRUE(csv.ends_with("\n3,46,3_046000.mc" + std::string(25, ',') +
                            R"(,"field 2 holds ""a\x09b\x0D\x0A\x1B[31m\xE9""",)" + "\r\n"))
      << csv;
}

}  // namespace
}  // namespace mcmerge
