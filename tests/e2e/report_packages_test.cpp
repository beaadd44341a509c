// mcmerge-report --packages and --wet-packages on a merge directory that
// mcmerge built, one package raised by a second run: the whole table, the
// CSV file read back with both separators and its figures checked against
// the plain reading of each data file, and a package the system cannot read.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "csv_records.h"
#include "fs/path_text.h"
#include "reference_package_figures.h"
#include "tool_test.h"

namespace mcmerge::test {
// Named apart: the tests are built as one unit, beside the report's other tests.
namespace report_packages {
namespace {

namespace stdfs = std::filesystem;

// Follows the table in both listings. The histogram it describes has 17 places: one below 9 %,
// fifteen from 9 % to 23 %, and one for 24 % and above.
const std::string legend =
    "\nwet: boards at 19 % moisture or above\n"
    "histogram: below 9 %, each whole percent from 9 % to 23 %, 24 % and above; heights scaled to the run's "
    "largest bin, a space for none\n"
    "pkg: a data file of the run above, by its package number, read as mcmerge reads it; marked as runs are\n"
    "WET: a run whose average or share of wet boards is 19 % or above\n";
const std::string header = "kiln  run  boards  average %  std dev %  wet \u226519 %  histogram\n";
// Shared by the table and the CSV column "package problem", which must give the same wording.
const std::string stopped =
    "stopped at a value that cannot be read; the boards before it are shown, the rest of the file was skipped";

// Worked by hand: package 1 holds 12, 14 and 10.5 (average 12.17, deviation
// sqrt(6.1667 / 3) = 1.43), package 2 holds 20, 21.5 and 19, all wet; package
// 3 stops after 13 at "bad"; package 12 came first with 11, and a second file
// of the same number with 24 was raised to 212.
const std::string kiln1Run7 = "   1  007       2       9.50       0.50        0.0  | \u2588\u2588              |\n";
const std::string kiln1Run7Package1 = " pkg  001       2       9.50       0.50        0.0  | \u2588\u2588              |\n";
// The nine boards sum to 145, so the average is 16.11. Four of them (20, 21.5, 19 and 24) are wet,
// and 4 / 9 = 44.4 % marks the run WET although its average is below 19 %. The 25 that follows
// "bad" is not among the nine.
const std::string kiln3Run45 =
    "   3  045       9      16.11       4.75       44.4  |  \u2588\u2588\u2588\u2588\u2588    \u2588\u2588\u2588  \u2588|  WET\n";
const std::string package1 = " pkg  001       3      12.17       1.43        0.0  |  \u2588 \u2588 \u2588          |\n";
const std::string package2 = " pkg  002       3      20.17       1.03      100.0  |           \u2588\u2588\u2588   |  WET\n";
const std::string package3 = " pkg  003       1      13.00       0.00        0.0  |     \u2588           |  " + stopped + "\n";
const std::string package12 = " pkg  012       1      11.00       0.00        0.0  |   \u2588             |\n";
// A raised number is the old one plus 200. The row carries both marks, WET first.
const std::string package212 =
    " pkg  212       1      24.00       0.00      100.0  |                \u2588|  WET  raised from 012\n";

class ReportPackagesTest : public ToolTest {
 protected:
  // Needs two runs of the tool: the second file named 3_045012.mc can only be put into the input
  // once the first has been moved. Its bytes differ from those already merged, so it is raised and
  // not taken for a repeat.
  void SetUp() override {
    ToolTest::SetUp();
    writeFile(in() / "1_007001.mc", "h\n9,10\n");
    writeFile(in() / "3_045001.mc", "h\n12,14,10.5\n");
    writeFile(in() / "3_045002.mc", "h\n20,21.5,19\n");
    // The 25 after the bad value would make this package wet if reading went on, so the expected
    // row also proves that reading stops there.
    writeFile(in() / "3_045003.mc", "h\n13,bad,25\n");
    writeFile(in() / "3_045012.mc", "h\n11\n");
    ASSERT_EQ(run(standardArguments(false)).exitStatus, 0);
    writeFile(in() / "3_045012.mc", "h\n24\n");
    ASSERT_EQ(run(standardArguments(false)).exitStatus, 0);
    // Checked here so that a change in how numbers are raised fails at its cause, before the
    // tables and CSV records that depend on package 212.
    ASSERT_EQ(readFile(merge() / "3_045212.mc"), "h\n24\n") << "the second package 12 was raised";
  }

  // Runs the report on the merge directory, which goes last, after the options. The UTF-8 locale
  // is fixed because the table prints block characters and a "greater or equal" sign, whose output
  // could otherwise depend on the machine's settings.
  ToolRun report(std::vector<std::string> arguments, ToolOptions options = {},
                 const std::string& binary = reportBinary) {
    options.environment.insert(options.environment.begin(), {"LC_ALL", "C.UTF-8"});
    arguments.push_back(fs::narrow(merge()));
    return run(arguments, options, binary);
  }
};

// Runs come in kiln then run order, with their packages below them by number, so the raised 212
// stands after 12. The tree of the whole scratch directory is compared before and after, since a
// report must change nothing.
TEST_F(ReportPackagesTest, EveryPackageUnderItsRunWithItsFiguresAndMarks) {
  const auto before = readTree(root());

  const ToolRun result = report({"--packages"});

  EXPECT_EQ(result.output, header + kiln1Run7 + kiln1Run7Package1 + kiln3Run45 + package1 + package2 + package3 +
                               package12 + package212 + legend);
  EXPECT_EQ(result.exitStatus, 0) << "a value that cannot be read is read so by mcmerge too";
  EXPECT_EQ(readTree(root()), before);
}

// Packages 1 and 12 are dry and drop out, as does kiln 1 with its only package. Package 3 stays
// although its one readable board is dry, because the unread rest may hold wet ones. The run's row
// still covers all nine boards.
TEST_F(ReportPackagesTest, WetPackagesListsOnlyRunsWithOneAndOnlyThoseAndThoseReadInPart) {
  const ToolRun result = report({"--wet-packages"});

  EXPECT_EQ(result.output, header + kiln3Run45 + package2 + package3 + package212 + legend);
  EXPECT_EQ(result.exitStatus, 0);
}

// An empty result is one sentence without header or legend, and still a success.
TEST_F(ReportPackagesTest, WetPackagesOfRunsWithoutOneIsAnEmptyList) {
  const ToolRun result = report({"--wet-packages", "--kiln=1"});

  EXPECT_EQ(result.output, "No run asked for has a wet package, nor one that could not be read whole.\n");
  EXPECT_EQ(result.exitStatus, 0);
}

// The run's row keeps all nine boards although package 2 cannot be opened, so its figures do not
// depend on reading that file now. Unlike a bad value inside a file, which leaves the status at 0,
// this ends with status 2.
TEST_F(ReportPackagesTest, APackageTheSystemCannotReadIsListedAndEndsWithStatusTwo) {
  ToolOptions options;
  options.environment = {{"MCMERGE_FAULTS", "open@3_045002.mc=EACCES"}};

  const ToolRun result = report({"--wet-packages"}, options, faultInjectedReportBinary);

  EXPECT_EQ(result.output, header + kiln3Run45 +
                               " pkg  002  3_045002.mc: read: Permission denied: \"<tmp>/merge/3_045002.mc\"\n" +
                               package3 + package212 + legend);
  EXPECT_EQ(result.exitStatus, 2);
}

// Reads a figure with either decimal sign: "12,5" becomes "12.5". The text must hold no thousands
// separators, as a comma there would be read as a decimal point.
double figureOf(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  return std::strtod(text.c_str(), nullptr);
}

// Read back by a plain RFC 4180 reader, with a comma and with a semicolon
// (and its decimal commas): one record per package, the run's columns the
// same in each, the package's figures those of its file read the plain way.
TEST_F(ReportPackagesTest, CsvHasOneRecordPerPackageWithTheRunsColumnsRepeated) {
  for (const char* separator : {",", ";"}) {
    SCOPED_TRACE(separator);
    // Both rounds write to the same path, so the second must replace the first file. Left in
    // place, the comma-separated text would not split at semicolons and the column count would
    // fail.
    const stdfs::path csvPath = root() / "packages.csv";
    ASSERT_EQ(report({"--packages", "--csv-separator", separator, "--csv", fs::narrow(csvPath)}).exitStatus, 0);
    const std::vector<std::vector<std::string>> records = csvRecords(readFile(csvPath), *separator);

    ASSERT_EQ(records.size(), 7u) << "the header and six packages";
    std::map<std::string, std::size_t> column;
    // Columns are found by name, so most checks survive a reordering. A repeated name would
    // overwrite its earlier index and leave the map short of 40.
    for (std::size_t index = 0; index < records[0].size(); ++index) column[records[0][index]] = index;
    ASSERT_EQ(column.size(), 40u) << "every name once";
    std::map<std::string, std::uint64_t> boardsOfPackagesByRun;
    std::map<std::string, std::vector<std::string>> runColumnsByRun;
    for (std::size_t index = 1; index < records.size(); ++index) {
      const std::vector<std::string>& record = records[index];
      ASSERT_EQ(record.size(), records[0].size());
      const std::string file = record[column.at("package file")];
      SCOPED_TRACE(file);
      // The expected figures come from the file as it lies in the merge directory, worked out
      // apart from the report's own reading.
      const ReferenceFigures reference = referenceFigures(readFile(merge() / file));
      EXPECT_EQ(record[column.at("package boards")], std::to_string(reference.boards));
      // The CSV holds rounded decimals, so averages and deviations are compared within a
      // tolerance; the counts are compared exactly.
      EXPECT_NEAR(figureOf(record[column.at("package average %")]), reference.average, 1e-5);
      EXPECT_NEAR(figureOf(record[column.at("package standard deviation %")]), reference.deviation, 1e-5);
      EXPECT_EQ(record[column.at("package wet boards")], std::to_string(reference.wet));
      // Characters 5 to 7 of the name are the package number: "3_045212.mc" gives 212. Going
      // through a number drops leading zeros, so 001 is expected as 1 here, although the table
      // prints 001.
      EXPECT_EQ(record[column.at("package")], std::to_string(std::stoul(file.substr(5, 3))));
      EXPECT_EQ(record[column.at("raised from")], file == "3_045212.mc" ? "12" : "");
      EXPECT_EQ(record[column.at("package problem")], file == "3_045003.mc" ? stopped : "");
      const bool wet = file == "3_045002.mc" || file == "3_045212.mc";
      EXPECT_EQ(record[column.at("package flag")], wet ? "wet" : "");
      const std::string run = record[column.at("kiln")] + "_" + record[column.at("run")];
      boardsOfPackagesByRun[run] += reference.boards;
      // Takes every column before "package" as belonging to the run. A new package column placed
      // ahead of it would differ between records and fail the comparison below.
      const std::vector<std::string> runColumns(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(column.at("package")));
      // The first record of a run only stores its columns; each later one is compared with the
      // record before it.
      if (runColumnsByRun.contains(run)) {
        EXPECT_EQ(runColumns, runColumnsByRun[run]) << "the run's columns repeated";
      }
      runColumnsByRun[run] = runColumns;
    }
    // The summary counts every board the packages hold.
    for (const auto& [run, boards] : boardsOfPackagesByRun)
      EXPECT_EQ(runColumnsByRun[run][column.at("boards")], std::to_string(boards)) << run;
  }
}

TEST_F(ReportPackagesTest, PageShowsEachRunsPackagesUnderItTheWetOnesMarked) {
  const stdfs::path page = root() / "packages.html";
  ASSERT_EQ(report({"--packages", "--html", fs::narrow(page)}).exitStatus, 0);
  const std::string html = readFile(page);

  // Whole opening tags are searched for, so an extra or missing class fails too. The attribute
  // holds the plain number, while the visible text pads it to 012.
  for (const char* row : {"<tr class=\"package\" data-package=\"1\">", "<tr class=\"package wet\" data-package=\"2\">",
                          "<tr class=\"package unreadable\" data-package=\"3\">",
                          "<tr class=\"package wet\" data-package=\"212\">"})
    EXPECT_NE(html.find(row), std::string::npos) << row;
  EXPECT_NE(html.find("<span class=\"raised\">raised from 012</span>"), std::string::npos);
  // A missing run would give npos, the largest value, and fail. A missing row for package 212
  // would pass here, but the search above has already caught it.
  EXPECT_LT(html.find("data-run=\"45\""), html.find("data-package=\"212\"")) << "packages follow their run";
}

}  // namespace
}  // namespace report_packages
}  // namespace mcmerge::test
