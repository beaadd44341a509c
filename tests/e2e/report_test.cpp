// mcmerge-report on merge directories that mcmerge built: the table, its
// filters, the CSV file, the verification and the errors, each compared as
// the whole output, with the tree checked to be unchanged but for the file
// asked for.

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "fs/path_text.h"
#include "sample_data.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// The table's rows of the archive that `SetUp` builds; the values are exact in
// single precision, so every figure below is worked out by hand.
// Half of kiln 1 run 112's boards and a third of kiln 3 run 45's are wet: both are marked.
const std::string kiln1Run112 = "   1  112       4      14.25       5.26       50.0  |\u2584\u2584         \u2588     |  WET";
// The 17 places between the bars are the bins in order: place 0 is below 9 %, places 1 to 15 are 9
// % to 23 %, and place 16 is 24 % and above. Boards of 12 and 14 therefore stand in places 4 and
// 6. The deviation divides by the number of boards, not by one less: sqrt(340 / 2 - 13 * 13) =
// 1.00.
const std::string kiln3Run7 = "   3  007       2      13.00       1.00        0.0  |    \u2588 \u2588          |";
// The average of 17.58 is below the limit of 19. The WET mark comes from the share alone, as one
// wet board in three is 33.3 %, which is above 19.
const std::string kiln3Run45 = "   3  045       3      17.58       8.81       33.3  |  \u2588 \u2588           \u2588|  WET";

// Builds the whole expected output of a run that prints just the table. The limit is printed in
// three places, so it must be the one the rows were worked out for. The rows are taken as they
// are, in the order given, and bring their own padding and marks.
std::string table(const std::vector<std::string>& rows, unsigned wetLimit = 19,
                  std::optional<unsigned> dryLimit = std::nullopt) {
  std::string text = "kiln  run  boards  average %  std dev %  wet \u2265" + std::to_string(wetLimit) + " %  histogram\n";
  for (const std::string& row : rows) text += row + "\n";
  text += "\nwet: boards at " + std::to_string(wetLimit) + " % moisture or above\n";
  text +=
      "histogram: below 9 %, each whole percent from 9 % to 23 %, 24 % and above; heights scaled to the run's "
      "largest bin, a space for none\n";
  text += "WET: a run whose average or share of wet boards is " + std::to_string(wetLimit) + " % or above\n";
  // The DRY line is in the legend only when a dry limit was asked for, so callers that pass no
  // limit also check that it is absent.
  if (dryLimit) text += "DRY: a run whose average is below " + std::to_string(*dryLimit) + " %\n";
  return text;
}

// What the system says of a name that is not there.
std::string notFoundDescription() {
#ifdef _WIN32
  // The wording comes from the system library, so it is looked up here rather than written out. On
  // Windows the number is a system error code, which needs the system category; elsewhere ENOENT
  // belongs to the generic one.
  return std::error_code(2 /* ERROR_FILE_NOT_FOUND */, std::system_category()).message();
#else
  return std::generic_category().message(ENOENT);
#endif
}

// The part that --verify adds after the table. Summaries that agree get no line of their own, so
// with no verdicts the count line follows the heading directly.
std::string verification(const std::vector<std::string>& verdicts, const std::string& countLine) {
  std::string text = "\nChecking every listed summary against its data files...\n";
  for (const std::string& verdict : verdicts) text += verdict + "\n";
  return text + countLine + "\n";
}

// Fixture for the tests below. Each test starts from a freshly merged archive of three data files
// with 4, 2 and 3 boards, 9 in all, and the counts expected of --verify rest on those numbers. In
// the file names the digit before the underscore is the kiln, the next three are the run, and the
// last three are 000 for the summary and 001 upwards for data files.
class ReportTest : public ToolTest {
 protected:
  // Three kiln runs merged by mcmerge itself, so that every summary is true:
  // kiln 1 run 112, and kiln 3 runs 7 and 45, which sort by number, not text.
  void SetUp() override {
    ToolTest::SetUp();
    writeFile(in() / "1_112001.mc", "header\n8.5,9.5,19.5,19.5\n");
    writeFile(in() / "3_007001.mc", "header\n12,14\n");
    writeFile(in() / "3_045001.mc", threeBoards);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test compares a
    // report on an archive that was not built as expected.
    ASSERT_EQ(run(standardArguments(false)).exitStatus, 0);
    ASSERT_EQ(readFile(merge() / "3_045000.mc"), summaryOfThreeBoards);
  }

  // In a UTF-8 locale unless the test names another, whatever the locale the
  // tests run in: the table's characters follow it.
  ToolRun report(std::vector<std::string> arguments, const ToolOptions& options = {},
                 const std::string& binary = reportBinary) {
    ToolOptions inUtf8Locale = options;
    // The default goes in front, so that a test's own LC_ALL comes after it; the locale cases
    // count on the later entry taking effect. The work is done on a copy, and the caller's options
    // stay as they were.
    inUtf8Locale.environment.insert(inUtf8Locale.environment.begin(), {"LC_ALL", "C.UTF-8"});
    return run(arguments, inUtf8Locale, binary);
  }

  std::string mergeArgument() const { return fs::narrow(merge()); }
};

// A summary that cannot be parsed keeps its place in the order, with the file name and the problem
// where the figures would be. The other rows are unchanged, and only the exit status of 2 tells a
// script that something was wrong.
TEST_F(ReportTest, TableOfEveryRunWithASummaryThatDoesNotParseInItsRow) {
  writeFile(merge() / "3_050000.mc", "3,0000\r\n");
  // Taken after the bad summary is written, so that the comparison at the end covers only what the
  // report itself does.
  const Tree before = readTree(root());

  const ToolRun result = report({mergeArgument()});

  EXPECT_EQ(result.output,
            table({kiln1Run112, kiln3Run7, kiln3Run45, "   3  050  3_050000.mc: the line has 2 fields, not 24"}));
  EXPECT_EQ(result.exitStatus, 2) << "the report went on past a summary it could not read";
  EXPECT_EQ(readTree(root()), before);
}

// The fault makes opening this one file fail with EACCES, and it needs the binary that heeds
// MCMERGE_FAULTS. Run 7 lies between two good runs, so the row after it shows that the report
// carries on. The expected path starts with "<tmp>" because the captured output has the scratch
// directory's name replaced.
TEST_F(ReportTest, SummaryTheSystemCannotReadIsNamedInItsRow) {
  ToolOptions options;
  options.environment = {{"MCMERGE_FAULTS", "open@3_007000.mc=EACCES"}};

  const ToolRun result = report({mergeArgument()}, options, faultInjectedReportBinary);

  EXPECT_EQ(result.output,
            table({kiln1Run112, "   3  007  3_007000.mc: read: Permission denied: \"<tmp>/merge/3_007000.mc\"",
                   kiln3Run45}));
  EXPECT_EQ(result.exitStatus, 2);
}

#ifndef _WIN32
// One locale setting and the table it must give. Each case has to set LC_ALL, even if only to an
// empty string, or the C.UTF-8 that `report` puts in front would decide the result.
struct LocaleCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string expected;
};
// GoogleTest finds this by its name and prints the label in failure messages instead of the bytes
// of the structure.
void PrintTo(const LocaleCase& testCase, std::ostream* out) { *out << testCase.label; }

class ReportLocaleTest : public ReportTest, public ::testing::WithParamInterface<LocaleCase> {};

// Cron runs its jobs in the "C" locale, whose terminal may show nothing but
// ASCII; a UTF-8 locale keeps the block characters.
TEST_P(ReportLocaleTest, TableFollowsTheCharacterSetOfTheLocale) {
  ToolOptions options;
  options.environment = GetParam().environment;

  const ToolRun result = report({mergeArgument()}, options);

  EXPECT_EQ(result.output, GetParam().expected);
  EXPECT_EQ(result.exitStatus, 0);
}

// Written out in full because `table` spells the heading with the single character for "at least".
// Here ">=" makes that heading one character longer, so the figures below it move one place to the
// right. A half-height bar is "+" and a full one "@": run 112 has 1, 1 and 2 boards in its bins,
// so the first two reach half the height of the third.
const std::string asciiTable =
    "kiln  run  boards  average %  std dev %  wet >=19 %  histogram\n"
    "   1  112       4      14.25       5.26        50.0  |++         @     |  WET\n"
    "   3  007       2      13.00       1.00         0.0  |    @ @          |\n"
    "   3  045       3      17.58       8.81        33.3  |  @ @           @|  WET\n"
    "\nwet: boards at 19 % moisture or above\n"
    "histogram: below 9 %, each whole percent from 9 % to 23 %, 24 % and above; heights scaled to the run's "
    "largest bin, a space for none\n"
    "WET: a run whose average or share of wet boards is 19 % or above\n";

// An empty LC_ALL or LC_CTYPE counts as unset under POSIX rules, so in the two "by LANG" cases
// LANG decides. The case of a locale that is not installed expects block characters all the same,
// and it spells the character set "utf8" rather than "UTF-8".
INSTANTIATE_TEST_SUITE_P(
    Locales, ReportLocaleTest,
    ::testing::Values(LocaleCase{"C", {{"LC_ALL", "C"}}, asciiTable},
                      LocaleCase{"POSIX", {{"LC_ALL", "POSIX"}}, asciiTable},
                      LocaleCase{"Latin1 by LANG", {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C.ISO-8859-1"}}, asciiTable},
                      LocaleCase{"UTF-8", {{"LC_ALL", "C.UTF-8"}}, table({kiln1Run112, kiln3Run7, kiln3Run45})},
                      LocaleCase{"UTF-8 by LANG", {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C.UTF-8"}},
                                 table({kiln1Run112, kiln3Run7, kiln3Run45})},
                      LocaleCase{"UTF-8 not installed", {{"LC_ALL", "xx_XX.utf8"}},
                                 table({kiln1Run112, kiln3Run7, kiln3Run45})}),
    caseName<LocaleCase>);
#endif

// Options and the rows they must leave, in table order. `wetLimit` has to repeat the limit given
// in `options`, or 19 when none is given, because the expected heading and legend are built from
// it.
struct FilterCase {
  const char* label;
  std::vector<std::string> options;
  std::vector<std::string> rows;
  unsigned wetLimit;
};
void PrintTo(const FilterCase& testCase, std::ostream* out) { *out << testCase.label; }

class ReportFilterTest : public ReportTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ReportFilterTest, ShowsTheRunsAskedFor) {
  const FilterCase& filter = GetParam();
  std::vector<std::string> arguments = filter.options;
  arguments.push_back(mergeArgument());

  const ToolRun result = report(arguments);

  EXPECT_EQ(result.output, table(filter.rows, filter.wetLimit));
  EXPECT_EQ(result.exitStatus, 0);
}

// Both ends of the filtering are tried: 7-100 includes run 7 itself and drops 112, while --last=1
// counts within each kiln and so keeps one run of kiln 1 and one of kiln 3. Options appear both as
// "--kiln=3" and as "--kiln", "3". With the limit at 12, two of run 45's three boards are wet,
// which gives 66.7 %.
INSTANTIATE_TEST_SUITE_P(
    Filters, ReportFilterTest,
    ::testing::Values(
        FilterCase{"one kiln", {"--kiln=3"}, {kiln3Run7, kiln3Run45}, 19},
        FilterCase{"a range of runs", {"--runs", "7-100"}, {kiln3Run7, kiln3Run45}, 19},
        FilterCase{"one run", {"--runs=112"}, {kiln1Run112}, 19},
        FilterCase{"the last run of each kiln", {"--last=1"}, {kiln1Run112, kiln3Run45}, 19},
        FilterCase{"all together", {"--kiln", "3", "--runs=0-44", "--last=5"}, {kiln3Run7}, 19},
        // Both of kiln 3 run 7's boards, 12 % and 14 %, are wet at 12 %.
        FilterCase{"wet limit",
                   {"--wet-limit", "12", "--kiln=3"},
                   {"   3  007       2      13.00       1.00      100.0  |    \u2588 \u2588          |  WET",
                    "   3  045       3      17.58       8.81       66.7  |  \u2588 \u2588           \u2588|  WET"},
                   12}),
    caseName<FilterCase>);

// The broken summary is of run 50, which --runs=50-200 lets through but --kiln=1 drops. It must
// then leave no row behind and must not raise the exit status, which stays 0.
TEST_F(ReportTest, CsvFileHoldsTheSameRowsAndTheTableIsStillPrinted) {
  writeFile(merge() / "3_050000.mc", "3,0000\r\n");
  // Holds the broken summary already; the CSV file is added below under its path relative to the
  // scratch directory, so any further file left behind makes the maps differ.
  Tree expectedTree = readTree(root());
  ToolOptions inRoot;
  inRoot.workingDirectory = root();

  const ToolRun result = report({"--kiln=1", "--csv", "report.csv", "--runs=50-200", mergeArgument()}, inRoot);

  // Lines end in CR LF. Boards of 8.5, 9.5, 19.5 and 19.5 give the sum 57 and the sum of squares
  // 923, so the deviation is sqrt(923 / 4 - 14.25 * 14.25) = 5.261891. The run is a plain number
  // here, without the table's leading zeros, and the empty field before "wet" is the problem
  // column.
  const std::string csv =
      "kiln,run,summary,boards,average %,standard deviation %,wet limit %,wet boards,wet share %,bin below 9 %,"
      "bin 9 %,bin 10 %,bin 11 %,bin 12 %,bin 13 %,bin 14 %,bin 15 %,bin 16 %,bin 17 %,bin 18 %,bin 19 %,bin 20 %,"
      "bin 21 %,bin 22 %,bin 23 %,bin 24 % and above,sum,sum of squares,problem,flag\r\n"
      "1,112,1_112000.mc,4,14.250000,5.261891,19,2,50.00,1,1,0,0,0,0,0,0,0,0,0,2,0,0,0,0,0,57.000000,923.000000,,"
      "wet\r\n";
  EXPECT_EQ(result.output, table({kiln1Run112}) + "-> wrote \"report.csv\"\n");
  EXPECT_EQ(result.exitStatus, 0);
  expectedTree["report.csv"] = csv;
  EXPECT_EQ(readTree(root()), expectedTree) << "nothing but the file asked for, and no temporary file";
#ifndef _WIN32
  // Nobody may execute the file, and its owner must be able to read and write it. The read and
  // write bits of the group and others are left unchecked, since the umask has a say in them.
  const stdfs::perms permissions = stdfs::status(root() / "report.csv").permissions();
  EXPECT_EQ(permissions & (stdfs::perms::owner_exec | stdfs::perms::group_exec | stdfs::perms::others_exec),
            stdfs::perms::none);
  EXPECT_EQ(permissions & (stdfs::perms::owner_read | stdfs::perms::owner_write),
            stdfs::perms::owner_read | stdfs::perms::owner_write);
#endif
}

TEST_F(ReportTest, CsvFileReplacesAnOldOneAndHoldsARowThatDoesNotParse) {
  writeFile(merge() / "3_050000.mc", "3,0000\r\n");
  writeFile(root() / "report.csv", "an older report\r\n");

  const ToolRun result = report({"--runs=50", mergeArgument(), "--csv=" + fs::narrow(root() / "report.csv")});

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, table({"   3  050  3_050000.mc: the line has 2 fields, not 24"}) +
                               "-> wrote \"<tmp>/report.csv\"\n");
  const std::string csv = readFile(root() / "report.csv");
  // The 25 commas stand for the 25 empty fields from "boards" to "sum of squares"; the next comma
  // opens the problem column. The problem is quoted because its text holds a comma, and the last
  // comma leaves the flag empty.
  EXPECT_TRUE(csv.ends_with("\r\n3,50,3_050000.mc" + std::string(25, ',') + ",\"the line has 2 fields, not 24\",\r\n"))
      << csv;
}

// Kiln 3 run 7 averages 13 %: over-dried below 14 %. A semicolon parts the
// fields of the CSV file, and its figures get a decimal comma.
TEST_F(ReportTest, DryLimitMarksARunAndASemicolonCsvFileHasDecimalCommas) {
  ToolOptions inRoot;
  inRoot.workingDirectory = root();

  const ToolRun result =
      report({"--kiln=3", "--dry-limit", "14", "--csv-separator=;", "--csv=report.csv", mergeArgument()}, inRoot);

  EXPECT_EQ(result.output, table({kiln3Run7 + "  DRY", kiln3Run45}, 19, 14) + "-> wrote \"report.csv\"\n");
  EXPECT_EQ(result.exitStatus, 0);
  // The average of 52.75 / 3 is 17.583333 in exact arithmetic, but the nearest single precision
  // value is about 17.58333397, which prints as 17.583334. With the decimal comma in use, the
  // separator has to be something else for the fields to stay apart.
  EXPECT_EQ(readFile(root() / "report.csv"),
            "kiln;run;summary;boards;average %;standard deviation %;wet limit %;wet boards;wet share %;bin below 9 %;"
            "bin 9 %;bin 10 %;bin 11 %;bin 12 %;bin 13 %;bin 14 %;bin 15 %;bin 16 %;bin 17 %;bin 18 %;bin 19 %;"
            "bin 20 %;bin 21 %;bin 22 %;bin 23 %;bin 24 % and above;sum;sum of squares;problem;flag\r\n"
            "3;7;3_007000.mc;2;13,000000;1,000000;19;0;0,00;0;0;0;0;1;0;1;0;0;0;0;0;0;0;0;0;0;26,000000;340,000000;;"
            "dry\r\n"
            "3;45;3_045000.mc;3;17,583334;8,808928;19;1;33,33;0;0;1;0;1;0;0;0;0;0;0;0;0;0;0;0;1;52,750000;"
            "1160,312500;;wet\r\n");
}

// The page is read away from the shell it was made in: it names the merge
// directory in full, however it was typed, and the program that made it.
TEST_F(ReportTest, PageNamesTheFullMergePathAndTheVersion) {
  ToolOptions inRoot;
  inRoot.workingDirectory = root();

  const ToolRun result = report({"--html=report.html", "merge"}, inRoot);

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  const std::string page = readFile(root() / "report.html");
  // The directory was given as the relative name "merge". The canonical path is absolute and has
  // symbolic links resolved, so the page must match it even where the scratch directory is reached
  // through a link.
  const std::string fullPath = fs::narrow(stdfs::canonical(merge()));
  EXPECT_NE(page.find("<p class=\"subject\">" + fullPath + "</p>"), std::string::npos) << fullPath;
  EXPECT_NE(page.find("<dt>Made by</dt><dd>mcmerge-report " MCMERGE_TEST_VERSION "</dd>"), std::string::npos);
}

// The page itself is checked in a browser; here, that the program writes it
// beside the CSV file, of the same rows, and nothing else.
TEST_F(ReportTest, PageAndCsvFileAreWrittenTogether) {
  Tree expectedTree = readTree(root());
  ToolOptions inRoot;
  inRoot.workingDirectory = root();

  const ToolRun result = report({"--html=report.html", "--kiln=1", mergeArgument(), "--csv", "report.csv"}, inRoot);

  EXPECT_EQ(result.output, table({kiln1Run112}) + "-> wrote \"report.html\"\n-> wrote \"report.csv\"\n");
  EXPECT_EQ(result.exitStatus, 0);
  const std::string page = readFile(root() / "report.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 100);
  EXPECT_NE(page.find("data-kiln=\"1\" data-run=\"112\""), std::string::npos);
  EXPECT_EQ(page.find("data-kiln=\"3\""), std::string::npos) << "a kiln that was not asked for";
  // The two new files are entered with the contents they turned out to have, so for them the
  // comparison checks only that they exist; the rest of the tree is compared in full.
  expectedTree["report.html"] = page;
  expectedTree["report.csv"] = readFile(root() / "report.csv");
  EXPECT_EQ(readTree(root()), expectedTree) << "nothing but the files asked for, and no temporary file";
}

// The verification of each listed summary against its data files, after one
// change to the archive mcmerge built.
struct VerifyCase {
  const char* label;
  std::map<std::string, std::string> written;  // merge directory entries written after the merge
  // Names in the merge directory, removed after `written` has been put there.
  std::vector<std::string> removed;
  const char* faults;                          // for the fault-injected report, or nullptr
  // The table is made from the summaries alone, so a summary that is out of date but readable
  // still shows its own figures here.
  std::vector<std::string> rows;
  // One line for each summary that does not agree with its data; empty when they all do.
  std::vector<std::string> verdicts;
  std::string countLine;
  int exitStatus;
};
void PrintTo(const VerifyCase& testCase, std::ostream* out) { *out << testCase.label; }

class ReportVerifyTest : public ReportTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(ReportVerifyTest, SaysHowEachSummaryDisagreesAndChangesNothing) {
  const VerifyCase& verify = GetParam();
  for (const auto& [name, content] : verify.written) writeFile(merge() / name, content);
  // Removing a name that is not there is no error, so a misspelt entry would show only as a
  // difference in the output.
  for (const std::string& name : verify.removed) stdfs::remove(merge() / name);
  const Tree before = readTree(root());
  ToolOptions options;
  // The variable and the binary that heeds it are chosen by the same test of `faults`, here and in
  // the call below; a case without faults runs the ordinary program.
  if (verify.faults != nullptr) options.environment = {{"MCMERGE_FAULTS", verify.faults}};

  const ToolRun result =
      report({"--verify", mergeArgument()}, options, verify.faults != nullptr ? faultInjectedReportBinary : reportBinary);

  EXPECT_EQ(result.output, table(verify.rows) + verification(verify.verdicts, verify.countLine));
  EXPECT_EQ(result.exitStatus, verify.exitStatus);
  EXPECT_EQ(readTree(root()), before);
}

// The summary of kiln 3 run 45 with only field 21, the deviation, changed. After the kiln come 17
// bins, which add up to the 3 boards; the average, the sum and the sum of squares are fields 22 to
// 24. Exact arithmetic gives 8.80892855, which would round to the figure written here, but the
// tool's own arithmetic gives 8.808928, and that is what counts as true.
const std::string sdOneDigitOff =
    "3,0000,0000,0001,0000,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0001,000,000,"
    "8.808929,17.583334,52.750000,1160.312500\r\n";

// The count line follows from the archive's 9 boards. The stale case adds one board of 20, so
// (52.75 + 20) / 4 = 18.1875 and 10 values are read. A data file that cannot be opened, or fails
// while being read, still counts as a file, but its boards do not: 9 - 3 = 6 and 9 - 4 = 5. With a
// missing or corrupt summary the data is read all the same, and the verdict states what it gives.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, ReportVerifyTest,
    ::testing::Values(
        VerifyCase{"true archive",
                   {},
                   {},
                   nullptr,
                   {kiln1Run112, kiln3Run7, kiln3Run45},
                   {},
                   "Checked 3 summaries against 3 data files (9 board values): 3 agree, 0 differ, 0 missing, 0 "
                   "cannot be read",
                   0},
        // A data file that came in after the summary was written.
        VerifyCase{"stale summary",
                   {{"3_045002.mc", "header\n20\n"}},
                   {},
                   nullptr,
                   {kiln1Run112, kiln3Run7, kiln3Run45},
                   {"3_045000.mc differs from its data: it states 3 boards, average 17.583334; its 2 data files give "
                    "4 boards, average 18.187500"},
                   "Checked 3 summaries against 4 data files (10 board values): 2 agree, 1 differs, 0 missing, 0 "
                   "cannot be read",
                   2},
        VerifyCase{"a figure one digit off",
                   {{"3_045000.mc", sdOneDigitOff}},
                   {},
                   nullptr,
                   {kiln1Run112, kiln3Run7, kiln3Run45},
                   {"3_045000.mc differs from its data: its boards and average agree, but field 21 (standard "
                    "deviation) states 8.808929 where its data gives 8.808928"},
                   "Checked 3 summaries against 3 data files (9 board values): 2 agree, 1 differs, 0 missing, 0 "
                   "cannot be read",
                   2},
        VerifyCase{"missing summary",
                   {},
                   {"3_007000.mc"},
                   nullptr,
                   {kiln1Run112, "   3  007  3_007000.mc: no summary file, although 1 data file is there", kiln3Run45},
                   {"3_007000.mc is missing: its 1 data file gives 2 boards, average 13.000000"},
                   "Checked 3 summaries against 3 data files (9 board values): 2 agree, 0 differ, 1 missing, 0 "
                   "cannot be read",
                   2},
        VerifyCase{"corrupt summary",
                   {{"3_045000.mc", "3,0000\r\n"}},
                   {},
                   nullptr,
                   {kiln1Run112, kiln3Run7, "   3  045  3_045000.mc: the line has 2 fields, not 24"},
                   {"3_045000.mc cannot be read: the line has 2 fields, not 24; its 1 data file gives 3 boards, "
                    "average 17.583334"},
                   "Checked 3 summaries against 3 data files (9 board values): 2 agree, 0 differ, 0 missing, 1 "
                   "cannot be read",
                   2},
        VerifyCase{"unreadable data file",
                   {},
                   {},
                   "open@3_045001.mc=EACCES",
                   {kiln1Run112, kiln3Run7, kiln3Run45},
                   {"3_045000.mc cannot be checked: read: Permission denied: \"<tmp>/merge/3_045001.mc\""},
                   "Checked 3 summaries against 3 data files (6 board values): 2 agree, 0 differ, 0 missing, 1 "
                   "cannot be read",
                   2},
        VerifyCase{"data file that fails part way",
                   {},
                   {},
                   "read@1_112001.mc=EIO",
                   {kiln1Run112, kiln3Run7, kiln3Run45},
                   {"1_112000.mc cannot be checked: read: Input/output error: \"<tmp>/merge/1_112001.mc\""},
                   "Checked 3 summaries against 3 data files (5 board values): 2 agree, 0 differ, 0 missing, 1 "
                   "cannot be read",
                   2}),
    caseName<VerifyCase>);

struct ErrorCase {
  const char* label;
  std::vector<std::string> arguments;  // "<tmp>" stands for the scratch directory
  std::string workingDirectory;        // below the scratch directory; empty: as the tests run
  // The whole output: in these cases no table comes before the error line.
  std::string output;
  int exitStatus;
};
void PrintTo(const ErrorCase& testCase, std::ostream* out) { *out << testCase.label; }

class ReportErrorTest : public ReportTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ReportErrorTest, SaysWhyAndWritesNothing) {
  const ErrorCase& error = GetParam();
  std::vector<std::string> arguments;
  for (std::string argument : error.arguments) {
    // Replaces the first "<tmp>" only, so an argument may hold one. The loop works on copies
    // because the parameter of a test is constant.
    if (const std::size_t at = argument.find("<tmp>"); at != std::string::npos) argument.replace(at, 5, fs::narrow(root()));
    arguments.push_back(argument);
  }
  ToolOptions options;
  if (!error.workingDirectory.empty()) options.workingDirectory = root() / error.workingDirectory;
  const Tree before = readTree(root());

  const ToolRun result = report(arguments, options);

  EXPECT_EQ(result.output, error.output);
  EXPECT_EQ(result.exitStatus, error.exitStatus);
  EXPECT_EQ(readTree(root()), before);
}

// Where a page in the merge directory is asked for along with a CSV file elsewhere, the unchanged
// tree shows that the CSV file is not written either: one refused target stops both. The input
// directory serves as the one without summaries, since it holds nothing but data files.
INSTANTIATE_TEST_SUITE_P(
    Errors, ReportErrorTest,
    ::testing::Values(
        ErrorCase{"missing directory", {"<tmp>/nowhere"}, "", "Error occured: \"<tmp>/nowhere\" does not exist\n", 2},
        ErrorCase{"not a directory",
                  {"<tmp>/merge/3_045001.mc"},
                  "",
                  "Error occured: \"<tmp>/merge/3_045001.mc\" is not a directory\n",
                  2},
        ErrorCase{"no summaries", {"<tmp>/in"}, "", "Error occured: no kiln run summaries in \"<tmp>/in\"\n", 2},
        ErrorCase{"no summaries of the kiln asked for",
                  {"--kiln=5", "<tmp>/merge"},
                  "",
                  "Error occured: none of the kiln runs in \"<tmp>/merge\" is of the kilns and runs asked for\n",
                  2},
        // "." is the merge directory under another name: compared as the system's objects.
        ErrorCase{"csv file in the merge directory",
                  {"--csv=report.csv", "<tmp>/merge"},
                  "merge",
                  "Error occured: the report writes nothing into the merge directory: \"report.csv\"\n",
                  2},
        ErrorCase{"page in the merge directory, beside a csv file elsewhere",
                  {"--csv", "<tmp>/report.csv", "--html", "<tmp>/merge/report.html", "<tmp>/merge"},
                  "",
                  "Error occured: the report writes nothing into the merge directory: \"<tmp>/merge/report.html\"\n",
                  2},
        ErrorCase{"csv file in a missing directory",
                  {"--csv=<tmp>/nowhere/report.csv", "<tmp>/merge"},
                  "",
                  "Error occured: status: " + notFoundDescription() + ": \"<tmp>/nowhere\"\n",
                  2}),
    caseName<ErrorCase>);

// A wrong command line exits with 1, unlike the 2 of a report that met a problem. Its output is
// the help text followed by a single line, so the expected text is built from the --help run and
// follows changes to the usage. The unknown option is refused even after the directory.
TEST_F(ReportTest, HelpPrintsTheUsageAndARefusalAddsOneLine) {
  const ToolRun help = report({"--help"});
  const ToolRun refused = report({mergeArgument(), "--colour"});

  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: mcmerge-report [OPTIONS] [--] MERGE_DIR\n")) << help.output;
  EXPECT_NE(help.output.find("\t--verify "), std::string::npos) << help.output;
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.output, help.output +
                                "Unknown option \"--colour\": to name a merge directory that begins with \"-\", put "
                                "\"--\" before it\n");
}

TEST_F(ReportTest, VersionLineNamesTheReport) {
  const ToolRun result = report({"--version"});

  EXPECT_EQ(result.exitStatus, 0);
  // The whole output must match, including the line end. The pattern fits the form of the
  // compiler's __DATE__ and __TIME__, in which a day below ten is padded with a space, hence the
  // space among the choices for its first character.
  const std::regex versionLine("mcmerge-report " MCMERGE_TEST_VERSION
                               R"( \(built [A-Z][a-z]{2} [ 123]\d \d{4} \d{2}:\d{2}:\d{2}\)\n)");
  EXPECT_TRUE(std::regex_match(result.output, versionLine)) << result.output;
}

}  // namespace
}  // namespace mcmerge::test
