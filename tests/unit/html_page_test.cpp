/*
 * Renders report pages from hand-made kiln runs and looks in the resulting HTML for the markup,
 * figures and marks it must hold. Row builders make runs with or without a summary, pageOf turns
 * them into one page under fixed settings, and between or histogramOf cut out the row or chart to
 * look at. The HTML is matched as plain text, so attribute order and spacing in the searched
 * strings must equal the page's. The last test checks decimalText directly.
 */
#include "report/html_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fs/path_text.h"
#include "report/decimal_text.h"
#include "report_rows_fixture.h"

namespace mcmerge {
namespace {

// 412 boards, none below 9 %, 139 at 16 % or above (33.7 %), 17 at 19 % or above (4.1 %), none at 24 % or above.
KilnRunRow knownRun(std::uint64_t kiln, std::uint64_t run) {
  SummaryRecord summary;
  // Index 1 is the 9 % bin and index 11 the 19 % bin, so the boards at 19 % or above are 9+5+2+1 =
  // 17, or 4.1 % of 412. The bar numbers and shares expected in the tests rest on these counts.
  summary.histogram = {0, 2, 6, 15, 34, 58, 77, 81, 62, 40, 20, 9, 5, 2, 1, 0, 0};
  summary.boardCount = 412;
  summary.average = 15.37;
  summary.standardDeviation = 2.214;
  return {kiln, run, "", summary, ""};
}

KilnRunRow unreadableRun(std::uint64_t kiln, std::uint64_t run, std::string name, std::string problem) {
  return {kiln, run, std::move(name), std::nullopt, std::move(problem)};
}

KilnRunRow runWithAverage(std::uint64_t kiln, std::uint64_t run, double average) {
  KilnRunRow row = knownRun(kiln, run);
  // Only the stated average changes. The histogram keeps its 4.1 % share at 19 %, so a wet mark at
  // that limit comes from the average alone.
  row.summary->average = average;
  return row;
}

// Tool version, subject and time are fixed, so pages made from the same rows and limits can be
// compared byte for byte.
std::string pageOf(const std::vector<KilnRunRow>& rows, unsigned wetLimit = defaultWetLimit,
                   std::optional<unsigned> dryLimit = std::nullopt) {
  ReportFacts settings;
  settings.limits = {wetLimit, dryLimit};
  settings.toolVersion = "mcmerge-report 9.8.7";
  settings.subject = "/data/merge";
  settings.reportTime = "2026-12-15 18:55";
  return htmlReportPage(rows, settings);
}

// Counts matches that do not overlap, since the search goes on behind each match. The part must
// not be empty, or the search would stay in one place.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The markup from `start` up to the first `end` after it; empty when `start` is not there.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
  const std::size_t from = text.find(start);
  if (from == std::string::npos) return "";
  // The result includes start and stops before end. When end does not follow, npos - from is at
  // least as long as the rest, so substr returns everything up to the end of the text.
  return text.substr(from, text.find(end, from) - from);
}

std::string histogramOf(const std::string& page, std::uint64_t kiln, std::uint64_t run) {
  std::string start = "<svg class=\"run-histogram\" data-kiln=\"";
  start += std::to_string(kiln);
  start += "\" data-run=\"";
  start += std::to_string(run);
  // The closing quote keeps run 4 from matching run 43.
  start += '"';
  return between(page, start, "</svg>");
}

TEST(HtmlPage, TextFromOutsideCannotAddMarkup) {
  ReportFacts settings;
  settings.subject = "<img src=x onerror=alert(1)>";
  settings.reportTime = "</title><script>";
  const std::string page = htmlReportPage(
      {unreadableRun(2, 7, "<script>alert('name')</script>", "field 3 holds \"1<2\" & 'more'")}, settings);

  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  // The report time tries to close the title early; the one match allowed is the page's own tag.
  // The count relies on a lone unreadable run getting no chart, because the trend's gaps bring
  // title elements of their own.
  EXPECT_EQ(occurrences(page, "</title>"), 1u);
  EXPECT_NE(page.find("&lt;script&gt;alert(&#39;name&#39;)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("field 3 holds &quot;1&lt;2&quot; &amp; &#39;more&#39;"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
}

// The merge directory's name may hold any bytes; the page stays UTF-8 with no
// control byte but its own line ends.
TEST(HtmlPage, IsUtf8WhateverTheNamesHold) {
  ReportFacts settings;
  // The escape \xE9 ends at the r because r is no hex digit; a letter from a to f in its place
  // would be read into the escape.
  settings.subject = "/data/m\xE9rge\x07";
  settings.reportTime = "2026-12-15 18:55";
  const std::string page = htmlReportPage({test::rowQuotingOddBytes()}, settings);

  // The page's own line feeds are allowed, so they are taken out before the check. fs::printable
  // must then return the text unchanged.
  std::string withoutLineEnds = page;
  std::erase(withoutLineEnds, '\n');
  EXPECT_EQ(fs::printable(withoutLineEnds), withoutLineEnds);
  EXPECT_EQ(occurrences(page, R"(/data/m\xE9rge\x07)"), 2u);
  EXPECT_NE(page.find(R"(field 2 holds &quot;a\x09b\x0D\x0A\x1B[31m\xE9&quot;)"), std::string::npos);
}

TEST(HtmlPage, OneChartPerRunWithASummaryAndNoneForAnUnreadableOne) {
  const std::string page = pageOf({knownRun(1, 41), knownRun(1, 42), unreadableRun(1, 43, "1_043000.mc", "no line"),
                                   knownRun(2, 5), unreadableRun(4, 1, "4_001000.mc", "empty file")});

  EXPECT_EQ(occurrences(page, "<svg class=\"run-histogram\""), 3u);
  EXPECT_NE(histogramOf(page, 1, 42), "");
  EXPECT_NE(histogramOf(page, 2, 5), "");
  EXPECT_EQ(histogramOf(page, 1, 43), "");
  const std::string unreadable = between(page, "<tr class=\"unreadable\" data-kiln=\"1\" data-run=\"43\"", "</tr>");
  EXPECT_NE(unreadable.find("1_043000.mc"), std::string::npos);
  EXPECT_NE(unreadable.find("no line"), std::string::npos);
  // Kiln 4 has no average to draw, but still its table with the unreadable row.
  EXPECT_NE(page.find("<svg class=\"kiln-trend\" data-kiln=\"1\""), std::string::npos);
  EXPECT_EQ(page.find("<svg class=\"kiln-trend\" data-kiln=\"4\""), std::string::npos);
  EXPECT_NE(page.find("empty file"), std::string::npos);
}

TEST(HtmlPage, WetBarsAndShareFollowTheLimit) {
  struct LimitCase {
    unsigned wetLimit;
    std::size_t wetBars;
    const char* share;
    const char* rowStart;  // a share at the limit or above marks the run wet
  };
  // At limit 16 the bins from index 8 on hold 62+40+20+9+5+2+1 = 139 boards, 33.7 % of 412, in 9
  // of the 17 bars. The row is wet there although the average of 15.37 lies below 16, so the
  // average alone does not decide.
  for (const LimitCase& c : {LimitCase{19, 6, ">4.1 %<", "<tr data-kiln"},
                             LimitCase{9, 16, ">100.0 %<", "<tr class=\"wet\" data-kiln"},
                             LimitCase{24, 1, ">0.0 %<", "<tr data-kiln"},
                             LimitCase{16, 9, ">33.7 %<", "<tr class=\"wet\" data-kiln"}}) {
    const std::string page = pageOf({knownRun(1, 43)}, c.wetLimit);
    const std::string chart = histogramOf(page, 1, 43);
    EXPECT_EQ(occurrences(chart, "class=\"bar wet\""), c.wetBars) << "limit " << c.wetLimit;
    // An empty bin gets its bar too: at limit 24 the single wet bar stands for 0 boards.
    EXPECT_EQ(occurrences(chart, "class=\"bar dry\""), 17 - c.wetBars) << "limit " << c.wetLimit;
    const std::string rowStart = std::string(c.rowStart) + "=\"1\" data-run=\"43\"";
    EXPECT_NE(between(page, rowStart, "</tr>").find(c.share), std::string::npos) << "limit " << c.wetLimit;
  }
}

TEST(HtmlPage, ShowsTheFiguresOfARun) {
  // No limit is passed, so the 4.1 % also pins the default wet limit at 19: from 18 the share
  // would be 9.0 %, from 20 it would be 1.9 %.
  const std::string row = between(pageOf({knownRun(1, 43)}), "<tr data-kiln=\"1\" data-run=\"43\"", "</tr>");
  for (const char* figure : {">412<", ">15.37 %<", ">2.21<", ">4.1 %<"}) {
    EXPECT_NE(row.find(figure), std::string::npos) << figure;
  }
}

TEST(HtmlPage, SameRowsGiveTheSameBytesWhateverTheGlobalLocale) {
  const std::vector<KilnRunRow> rows = {knownRun(1, 43), knownRun(1, 44), knownRun(3, 9)};
  const std::string page = pageOf(rows);
  EXPECT_EQ(pageOf(rows), page);

  // A locale that writes 1.234,5 must not leak into the figures.
  struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // This is the byte 3, not the digit, and asks for groups of three.
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale owns the facet made with new and deletes it together with its last copy, so no
  // delete belongs here.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
  const std::string underCommaLocale = pageOf(rows);
  std::locale::global(previous);
  EXPECT_EQ(underCommaLocale, page);
}

TEST(HtmlPage, AKilnWithOneRunGetsAPointWithItsBand) {
  // A line needs two points, so a lone run has its band drawn as a rect and its average as a
  // circle.
  const std::string trend = between(pageOf({knownRun(5, 1)}), "<svg class=\"kiln-trend\" data-kiln=\"5\"", "</svg>");
  ASSERT_NE(trend, "");
  EXPECT_EQ(occurrences(trend, "<circle class=\"point\""), 1u);
  EXPECT_EQ(occurrences(trend, "<rect class=\"band\""), 1u);
  EXPECT_EQ(occurrences(trend, "class=\"wet-limit\""), 1u);
}

TEST(HtmlPage, ATrendLeavesOutFiguresNoWoodCanHave) {
  // A damaged summary may state anything; it must not squash the other runs' line.
  for (const double average : {1e30, -3.0, std::nan("")}) {
    KilnRunRow damaged = knownRun(1, 1);
    // NaN compares false with every number, so a check that only asks whether a value lies below
    // or above the range would let it through.
    damaged.summary->average = average;
    const std::string page = pageOf({damaged, knownRun(1, 2)});
    const std::string trend = between(page, "<svg class=\"kiln-trend\"", "</svg>");
    EXPECT_EQ(occurrences(trend, "<circle class=\"point\""), 1u) << average;
    EXPECT_LE(occurrences(trend, "class=\"grid\""), 8u) << average;
    EXPECT_NE(histogramOf(page, 1, 1), "") << average;
  }
}

// The x of every point of a trend, in the order drawn.
std::vector<double> pointXs(const std::string& trend) {
  std::vector<double> xs;
  // There is no closing quote, so that wet and dry points are found as well as plain ones.
  const std::string attribute = "<circle class=\"point";
  for (std::size_t at = trend.find(attribute); at != std::string::npos; at = trend.find(attribute, at + 1)) {
    // The 4 skips the characters of cx=" itself. Every circle must carry that attribute, since the
    // search would otherwise run on into a later element.
    const std::size_t cx = trend.find("cx=\"", at) + 4;
    xs.push_back(std::stod(trend.substr(cx, trend.find('"', cx) - cx)));
  }
  return xs;
}

TEST(HtmlPage, TrendRunsAlongTheRunNumbersAndBreaksAtAMissingOrUnreadableRun) {
  const std::string page = pageOf({knownRun(1, 41), knownRun(1, 42), unreadableRun(1, 43, "1_043000.mc", "no line"),
                                   knownRun(1, 44), knownRun(1, 46)});
  const std::string trend = between(page, "<svg class=\"kiln-trend\" data-kiln=\"1\"", "</svg>");

  const std::vector<double> xs = pointXs(trend);
  ASSERT_EQ(xs.size(), 4u);
  // Runs 41 and 42 are neighbours, so their distance stands for one run number; 42 to 44 and 44 to
  // 46 must each be twice that.
  const double step = xs[1] - xs[0];
  EXPECT_GT(step, 0);
  EXPECT_NEAR(xs[2] - xs[1], 2 * step, 0.15) << "run 43 keeps its place";
  EXPECT_NEAR(xs[3] - xs[2], 2 * step, 0.15) << "run 45 keeps its place";
  // Only runs 41 and 42 are joined; 44 and 46 stand alone, each with its band.
  EXPECT_EQ(occurrences(trend, "<polyline class=\"average\""), 1u);
  EXPECT_EQ(occurrences(trend, "<polygon class=\"band\""), 1u);
  EXPECT_EQ(occurrences(trend, "<rect class=\"band\""), 2u);
  EXPECT_EQ(occurrences(trend, "class=\"gap\""), 2u);
  // Run 43 has a row without a summary and run 45 has no row at all. Both count as gaps and are
  // told apart by their text.
  EXPECT_NE(trend.find("<title>Run 43: summary not readable</title>"), std::string::npos) << trend;
  EXPECT_NE(trend.find("<title>Run 45: no summary</title>"), std::string::npos) << trend;
}

TEST(HtmlPage, WetAndOverDriedRunsAreMarkedInTheirRowAndOnTheTrend) {
  // knownRun: 4.1 % wet at 19 %; 19.0 % is exactly at the limit, 7.9 % below a dry limit of 8.
  const std::string page = pageOf({knownRun(2, 1), runWithAverage(2, 2, 19.0), runWithAverage(2, 3, 7.9),
                                   unreadableRun(2, 4, "2_004000.mc", "no line")},
                                  19, 8);

  EXPECT_NE(page.find("<tr data-kiln=\"2\" data-run=\"1\">"), std::string::npos) << "an unmarked run stays as it is";
  const std::string wetRow = between(page, "<tr class=\"wet\" data-kiln=\"2\" data-run=\"2\"", "</tr>");
  EXPECT_NE(wetRow.find("<span class=\"mark wet\">WET</span>"), std::string::npos) << wetRow;
  const std::string dryRow = between(page, "<tr class=\"dry\" data-kiln=\"2\" data-run=\"3\"", "</tr>");
  EXPECT_NE(dryRow.find("<span class=\"mark dry\">DRY</span>"), std::string::npos) << dryRow;
  // The prefix ends before the kind of mark, so the 2 covers wet and dry together and leaves none
  // for runs 1 and 4.
  EXPECT_EQ(occurrences(page, "<span class=\"mark "), 2u);

  const std::string trend = between(page, "<svg class=\"kiln-trend\" data-kiln=\"2\"", "</svg>");
  // The closing quote keeps wet and dry points out of the count of plain ones.
  EXPECT_EQ(occurrences(trend, "<circle class=\"point\""), 1u);
  EXPECT_EQ(occurrences(trend, "<circle class=\"point wet\""), 1u);
  EXPECT_EQ(occurrences(trend, "<circle class=\"point dry\""), 1u);
  EXPECT_EQ(occurrences(trend, "class=\"dry-limit\""), 1u) << "the dry limit is drawn as the wet one is";
  const std::string withoutDryLimit = pageOf({knownRun(2, 1)});
  EXPECT_EQ(occurrences(between(withoutDryLimit, "<svg class=\"kiln-trend\"", "</svg>"), "dry-limit"), 0u)
      << "no dry limit, no line";
}

TEST(HtmlPage, HeaderNamesTheMergeDirectoryTheToolAndItsVersion) {
  const std::string header = between(pageOf({knownRun(1, 1)}, 19, 8), "<header", "</header>");
  EXPECT_NE(header.find("<p class=\"subject\">/data/merge</p>"), std::string::npos) << header;
  EXPECT_NE(header.find("<dt>Made by</dt><dd>mcmerge-report 9.8.7</dd>"), std::string::npos) << header;
  EXPECT_NE(header.find("<dt>Over-dried</dt><dd>below 8 %</dd>"), std::string::npos) << header;
}

TEST(DecimalText, DotAndFixedDecimalsNeverMinusZero) {
  EXPECT_EQ(decimalText(2.0, 2), "2.00");
  EXPECT_EQ(decimalText(15.366, 2), "15.37");
  EXPECT_EQ(decimalText(1234567.89, 1), "1234567.9");
  // At two decimals -0.001 rounds to zero and must lose its sign, while -0.5 below keeps it
  // because a digit other than zero remains.
  EXPECT_EQ(decimalText(-0.001, 2), "0.00");
  EXPECT_EQ(decimalText(-0.5, 1), "-0.5");
}

}  // namespace
}  // namespace mcmerge
