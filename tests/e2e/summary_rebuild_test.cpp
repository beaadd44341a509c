#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "board_files.h"
#include "merge_lines.h"
#include "sample_data.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;

std::string systemDescription(int errorNumber) { return std::generic_category().message(errorNumber); }

// The lines of the listing phase for one data file moved into the merge directory.
std::string mergedLines(const std::string& name) {
  return lines::found(name) + lines::identity(lines::identityOf(name)) + lines::moving(name, name) +
         lines::scheduling(name.substr(0, 5) + "000.mc");
}

// Everything between the listing phase and the first rebuilt summary.
const std::string removalAndRebuildHeader = lines::removalPhase + lines::rebuildPhase;

std::string rebuildingLine(const std::string& summaryName) {
  return lines::rebuilding(lines::identityOf(summaryName), summaryName);
}

std::string foundLine(const std::string& name) { return "-> found " + lines::identityOf(name) + " (" + name + ")\n"; }

std::string readLine(const std::string& name, unsigned values) {
  return lines::reading(lines::identityOf(name), name, values);
}

// A summary line from its parts; bins not named hold 0.
std::string summaryLine(unsigned boards, const std::map<int, unsigned>& bins, const std::string& tail) {
  std::string line = std::to_string(boards);
  for (int bin = 0; bin < 17; ++bin) {
    const auto found = bins.find(bin);
    const std::string count = std::to_string(found == bins.end() ? 0u : found->second);
    line += ',';
    if (count.size() < 4) line.append(4 - count.size(), '0');
    line += count;
  }
  return line + ",000,000," + tail + "\r\n";
}

// A data file of `count` copies of `value`, comma-separated, after a first line.
std::string dataFileOf(unsigned count, const std::string& value) {
  std::string content = "kiln 3 run 45\n";
  for (unsigned i = 0; i < count; ++i) content += (i == 0 ? "" : ",") + value;
  return content + "\n";
}

// The names in the order the tool reported them in its "-> found ... (name)" lines.
std::vector<std::string> listedOrder(const std::string& output, std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return output.find("(" + a + ")") < output.find("(" + b + ")");
  });
  return names;
}

// The reading lines of several files of one summary, in the given order, with a
// dot after every tenth value of the summary as a whole.
std::string readLinesWithDots(const std::vector<std::pair<std::string, unsigned>>& filesInOrder) {
  std::string text;
  unsigned boardsSoFar = 0;
  for (const auto& [name, values] : filesInOrder) {
    text += foundLine(name) + "-> reading boards from " + name;
    for (unsigned i = 0; i < values; ++i) {
      if (++boardsSoFar % 10 == 0) text += ".";
    }
    text += " [" + std::to_string(values) + "]\n";
  }
  return text;
}

// Failure messages name the case instead of dumping its bytes.
template <class Case>
void printCase(const Case& testCase, std::ostream* out) {
  *out << testCase.label;
}

using SummaryRebuildTest = ToolTest;

// One data file of the run, arriving in this run; the whole console output and
// the resulting merge directory are compared.
struct OneFileCase {
  const char* label;
  std::string content;
  unsigned valuesRead;
  bool stoppedEarly;   // a token that cannot be converted ended the reading
  std::string result;  // the result line after "-> boards=N, "
  std::string summary;
};
void PrintTo(const OneFileCase& testCase, std::ostream* out) { printCase(testCase, out); }

class OneDataFileTest : public SummaryRebuildTest, public ::testing::WithParamInterface<OneFileCase> {};

const std::string secondWorkedSummary =
    "5,0001,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0003,000,000,"
    "10.056520,13.280001,66.400002,1387.459961\r\n";
const std::string twelveFiveThirteen = summaryLine(2, {{4, 1}, {5, 1}}, "0.250000,12.750000,25.500000,325.250000");
const std::string twelveFiveAlone = summaryLine(1, {{4, 1}}, "0.000000,12.500000,12.500000,156.250000");

INSTANTIATE_TEST_SUITE_P(
    Values, OneDataFileTest,
    ::testing::Values(
        OneFileCase{"worked example", "header\n10.5,12.25,30\n", 3, false, "avg=17.5833, sd=8.80893",
                    summaryOfThreeBoards},
        OneFileCase{"CR LF line ends", "header\r\n10.5,12.25,30\r\n", 3, false, "avg=17.5833, sd=8.80893",
                    summaryOfThreeBoards},
        OneFileCase{"values on the first line are discarded with it", "1,2,3,4,5\n10.5,12.25,30\n", 3, false,
                    "avg=17.5833, sd=8.80893", summaryOfThreeBoards},
        OneFileCase{"negative and high values", "header\n8.9,9.0,24.0,25.5,-1\n", 5, false, "avg=13.28, sd=10.0565",
                    secondWorkedSummary},
        OneFileCase{"a value after a line break inside a token is swallowed", "header\n12.3,11.0\n10.5\n", 2, false,
                    "avg=11.65, sd=0.65", summaryLine(2, {{3, 1}, {4, 1}}, "0.650000,11.650000,23.299999,272.290009")},
        OneFileCase{"trailing comma ends the file normally", "header\n12.5,13.0,\n", 2, false, "avg=12.75, sd=0.25",
                    twelveFiveThirteen},
        OneFileCase{"leading white space and trailing text", "header\n  12.5abc,\t13.0 kg\n", 2, false,
                    "avg=12.75, sd=0.25", twelveFiveThirteen},
        OneFileCase{"only the first line", "header\n", 0, false, "avg=0, sd=0", boards::summaryOfNone},
        OneFileCase{"empty file", "", 0, false, "avg=0, sd=0", boards::summaryOfNone},
        OneFileCase{"a word stops the reading", "header\n12.5,abc,13.0\n", 1, true, "avg=12.5, sd=0", twelveFiveAlone},
        OneFileCase{"two commas in a row stop the reading", "header\n12.5,,13.0\n", 1, true, "avg=12.5, sd=0",
                    twelveFiveAlone},
        OneFileCase{"a value out of range stops the reading", "header\n12.5,1e39,13.0\n", 1, true, "avg=12.5, sd=0",
                    twelveFiveAlone},
        OneFileCase{"a last token of text after a trailing comma", "header\n12.5,\nend\n", 1, true, "avg=12.5, sd=0",
                    twelveFiveAlone}),
    caseName<OneFileCase>);

TEST_P(OneDataFileTest, ConsoleAndSummaryAreExact) {
  const OneFileCase& testCase = GetParam();
  writeFile(in() / "3_045001.mc", testCase.content);

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  std::string expectedRead = readLine("3_045001.mc", testCase.valuesRead);
  if (testCase.stoppedEarly) {
    expectedRead +=
        "-> WARNING: 3_045001.mc: stopped at a value that cannot be read; the rest of the file was skipped\n";
  }
  EXPECT_EQ(result.output, startOfRun(false) + mergedLines("3_045001.mc") + removalAndRebuildHeader +
                               rebuildingLine("3_045000.mc") + expectedRead +
                               "-> boards=" + std::to_string(testCase.valuesRead) + ", " + testCase.result + "\n" +
                               report(1, 0, 1, 0, 1, testCase.valuesRead));
  EXPECT_EQ(readTree(merge()), (Tree{{"3_045000.mc", testCase.summary}, {"3_045001.mc", testCase.content}}));
  EXPECT_EQ(readTree(in()), Tree{});
}

TEST_F(SummaryRebuildTest, RunWithoutDataFilesWritesTheAllZeroSummary) {
  // A summary arriving alone schedules its run but is deleted, not merged.
  writeFile(in() / "3_045000.mc", "an old summary\r\n");

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startOfRun(false) +
                               "\n-> found <tmp>/in/3_045000.mc\n-> kiln=3, run=45, pkg=0\n"
                               "-> scheduling summary file \"3_045000.mc\" to be rebuilt once all .mc files are "
                               "copied\n"
                               "\n-> looking for files to remove...\n-> removing <tmp>/in/3_045000.mc\n"
                               "\n-> looking for summary files to rebuild...\n" +
                               rebuildingLine("3_045000.mc") + "-> boards=0, avg=0, sd=0\n" + report(1, 0, 0, 0, 0, 0));
  EXPECT_EQ(readTree(merge()), (Tree{{"3_045000.mc", boards::summaryOfNone}}));
  EXPECT_EQ(readTree(in()), Tree{});
}

TEST_F(SummaryRebuildTest, OnlyTheDataFilesOfTheRunAreReadAndTheOldSummaryIsReplaced) {
  // Each of these would change the counts or the summary if it were read.
  const std::string oldSummary =
      "header\n1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\r\n"
      "a second line, longer than the new summary line will ever be: 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\r\n";
  const Tree otherRuns{{"3_046001.mc", "header\n11,12\n"},
                       {"4_045001.mc", "header\n13,14\n"},
                       {"3_145001.mc", "header\n15,16\n"},
                       {"3_045001.mc.bak", "header\n17,18\n"},
                       {"3_45001.mc", "header\n19,20\n"}};
  writeFile(merge() / "3_045000.mc", oldSummary);
  for (const auto& [name, content] : otherRuns) writeFile(merge() / name, content);
  const std::string data = "header\n10.5,12.25,30\n";
  writeFile(in() / "3_045001.mc", data);

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startOfRun(false) + mergedLines("3_045001.mc") + removalAndRebuildHeader +
                               rebuildingLine("3_045000.mc") + readLine("3_045001.mc", 3) +
                               "-> boards=3, avg=17.5833, sd=8.80893\n" + report(1, 0, 1, 0, 1, 3));
  Tree expected = otherRuns;
  expected["3_045000.mc"] = summaryOfThreeBoards;
  expected["3_045001.mc"] = data;
  EXPECT_EQ(readTree(merge()), expected);
}

// The dots mark every tenth value of the summary, counted across its files, so
// which file shows them depends on the order the directory lists them in.
struct DotsCase {
  const char* label;
  unsigned arrivingValues;  // in 3_045002.mc, moved in by this run
  unsigned presentValues;   // in 3_045001.mc, already in the merge directory
};
void PrintTo(const DotsCase& testCase, std::ostream* out) { printCase(testCase, out); }

class DotsTest : public SummaryRebuildTest, public ::testing::WithParamInterface<DotsCase> {};

INSTANTIATE_TEST_SUITE_P(Files, DotsTest,
                         ::testing::Values(DotsCase{"TwelveAndFifteen", 15, 12}, DotsCase{"FiveAndSeventeen", 5, 17},
                                           DotsCase{"NineAndOne", 9, 1}),
                         caseName<DotsCase>);

TEST_P(DotsTest, DotsFollowTheSummarysCountAcrossFiles) {
  const DotsCase& testCase = GetParam();
  // One value throughout keeps every figure exact, whatever the order of addition.
  const std::string arriving = dataFileOf(testCase.arrivingValues, "10");
  const std::string present = dataFileOf(testCase.presentValues, "10");
  writeFile(in() / "3_045002.mc", arriving);
  writeFile(merge() / "3_045001.mc", present);

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  const unsigned total = testCase.arrivingValues + testCase.presentValues;
  const std::map<std::string, unsigned> valuesByName{{"3_045001.mc", testCase.presentValues},
                                                     {"3_045002.mc", testCase.arrivingValues}};
  std::vector<std::pair<std::string, unsigned>> filesInOrder;
  for (const std::string& name : listedOrder(result.output, {"3_045001.mc", "3_045002.mc"})) {
    filesInOrder.emplace_back(name, valuesByName.at(name));
  }
  EXPECT_EQ(result.output, startOfRun(false) + mergedLines("3_045002.mc") + removalAndRebuildHeader +
                               rebuildingLine("3_045000.mc") + readLinesWithDots(filesInOrder) + "-> boards=" +
                               std::to_string(total) + ", avg=10, sd=0\n" + report(1, 0, 1, 0, 2, total));
  EXPECT_EQ(readTree(merge()),
            (Tree{{"3_045000.mc", summaryLine(total, {{2, total}},
                                              "0.000000,10.000000," + std::to_string(10 * total) + ".000000," +
                                                  std::to_string(100 * total) + ".000000")},
                  {"3_045001.mc", present},
                  {"3_045002.mc", arriving}}));
}

TEST_F(SummaryRebuildTest, TwelveAndFifteenValuesGiveExactSummary) {
  // Six 9s and six 11s, then fifteen 10s: every partial sum and every squared
  // deviation is a whole number, so the figures do not depend on listing order.
  writeFile(merge() / "3_045001.mc", "header\n9,11,9,11,9,11,9,11,9,11,9,11\n");
  writeFile(in() / "3_045002.mc", dataFileOf(15, "10"));

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  std::vector<std::pair<std::string, unsigned>> filesInOrder;
  for (const std::string& name : listedOrder(result.output, {"3_045001.mc", "3_045002.mc"})) {
    filesInOrder.emplace_back(name, name == "3_045001.mc" ? 12u : 15u);
  }
  EXPECT_EQ(result.output, startOfRun(false) + mergedLines("3_045002.mc") + removalAndRebuildHeader +
                               rebuildingLine("3_045000.mc") + readLinesWithDots(filesInOrder) +
                               "-> boards=27, avg=10, sd=0.666667\n" + report(1, 0, 1, 0, 2, 27));
  EXPECT_EQ(readFile(merge() / "3_045000.mc"),
            summaryLine(27, {{1, 6}, {2, 15}, {3, 6}}, "0.666667,10.000000,270.000000,2712.000000"));
}

TEST_F(SummaryRebuildTest, DirectoryNamedLikeADataFileIsReportedAndSkipped) {
  std::filesystem::create_directory(merge() / "3_045002.mc");
  writeFile(in() / "3_045000.mc", "an old summary\r\n");

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startOfRun(false) +
                               "\n-> found <tmp>/in/3_045000.mc\n-> kiln=3, run=45, pkg=0\n"
                               "-> scheduling summary file \"3_045000.mc\" to be rebuilt once all .mc files are "
                               "copied\n"
                               "\n-> looking for files to remove...\n-> removing <tmp>/in/3_045000.mc\n"
                               "\n-> looking for summary files to rebuild...\n" +
                               rebuildingLine("3_045000.mc") + foundLine("3_045002.mc") +
                               "-> WARNING: cannot read 3_045002.mc: " + systemDescription(EISDIR) + "\n" +
                               "-> boards=0, avg=0, sd=0\n" + report(1, 0, 0, 0, 1, 0));
  EXPECT_EQ(readTree(merge()), (Tree{{"3_045000.mc", boards::summaryOfNone}, {"3_045002.mc", "<dir>"}}));
}

// A summary written without a file the system could not read would be wrong
// with nothing to show it: it stays as it was, stays pending, and the run
// says so by its status. The next run, once the file is readable, repairs it.
TEST_F(SummaryRebuildTest, UnreadableDataFileKeepsTheSummaryPendingUntilItCanBeRead) {
  MCMERGE_SKIP_WITHOUT_UNPRIVILEGED_USER();
  // Permissions mean nothing to root, so the tool runs as an ordinary user,
  // which must be able to reach and change the scratch directories.
  std::filesystem::permissions(root(), std::filesystem::perms::all);
  std::filesystem::permissions(in(), std::filesystem::perms::all);
  std::filesystem::permissions(merge(), std::filesystem::perms::all);
  writeFile(merge() / "3_045002.mc", "header\n1,2,3\n");
  writeFile(merge() / "3_045000.mc", "the summary before\r\n");
  std::filesystem::permissions(merge() / "3_045002.mc", std::filesystem::perms::none);
  writeFile(in() / "3_045001.mc", "header\n10.5,12.25,30\n");
  ToolOptions options;
  if (runningAsRoot()) options.runAs = unprivilegedUser();

  const ToolRun result = run(standardArguments(false), options);

  // The arriving file is root's, and the system tells only its owner whether
  // another program holds it open for writing.
  const std::string arrival =
      !options.runAs ? mergedLines("3_045001.mc")
                     : lines::found("3_045001.mc") + lines::identity("kiln=3, run=45, pkg=1") +
                           "-> WARNING: cannot tell whether another program has " + lines::inPath("3_045001.mc") +
                           " open for writing (" + systemDescription(EACCES) +
                           "), so in this run only --settle=0 holds back files still being written\n" +
                           lines::moving("3_045001.mc", "3_045001.mc") + lines::scheduling("3_045000.mc");
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, startOfRun(false) + arrival + removalAndRebuildHeader +
                               rebuildingLine("3_045000.mc") + readLine("3_045001.mc", 3) + foundLine("3_045002.mc") +
                               "Error occured: read: " + systemDescription(EACCES) + ": \"<tmp>/merge/3_045002.mc\"\n" +
                               lines::keepingStale("3_045000.mc") + report(1, 0, 1, 0, 2, 3));
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), "the summary before\r\n");
  EXPECT_EQ(readFile(merge() / ".mcmerge-pending"), "3_045000.mc\n");

  std::filesystem::permissions(merge() / "3_045002.mc", std::filesystem::perms::all);
  const ToolRun next = run(standardArguments(false), options);

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_TRUE(readFile(merge() / "3_045000.mc").starts_with("6,")) << readFile(merge() / "3_045000.mc");
  EXPECT_FALSE(std::filesystem::exists(merge() / ".mcmerge-pending"));
}

// A summary that cannot be written ends the run and leaves the previous one as
// it was, with no temporary file beside it.
struct WriteFaultCase {
  const char* label;  // the failing call
  const char* errorName;
  int errorNumber;
  const char* operation;  // as the error line names it
};
void PrintTo(const WriteFaultCase& testCase, std::ostream* out) { printCase(testCase, out); }

class SummaryWriteFaultTest : public SummaryRebuildTest, public ::testing::WithParamInterface<WriteFaultCase> {};

#ifdef EDQUOT
const WriteFaultCase closeFault{"close", "EDQUOT", EDQUOT, "close"};
#else  // Windows has no disk quotas in its C library; a full disk fails a late close too
const WriteFaultCase closeFault{"close", "ENOSPC", ENOSPC, "close"};
#endif

INSTANTIATE_TEST_SUITE_P(Faults, SummaryWriteFaultTest,
                         ::testing::Values(WriteFaultCase{"open", "EACCES", EACCES, "open"},
                                           WriteFaultCase{"write", "ENOSPC", ENOSPC, "write"},
                                           WriteFaultCase{"flush", "EIO", EIO, "close"},
                                           closeFault,
                                           WriteFaultCase{"rename", "EROFS", EROFS, "rename"}),
                         caseName<WriteFaultCase>);

TEST_P(SummaryWriteFaultTest, FailureEndsTheRunAndKeepsThePreviousSummary) {
  const WriteFaultCase& testCase = GetParam();
  const std::string oldSummary = "an older summary\r\nwith a second line\r\n";
  const std::string data = "header\n10.5,12.25,30\n";
  writeFile(merge() / "3_045000.mc", oldSummary);
  writeFile(in() / "3_045001.mc", data);
  // Only the summary's temporary file carries the summary's name.
  ToolOptions options;
  options.environment = {{"MCMERGE_FAULTS", std::string(testCase.label) + "@-3_045000.mc.tmp=" + testCase.errorName}};

  const ToolRun result = run(standardArguments(false), options, faultInjectedBinary);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, startOfRun(false) + mergedLines("3_045001.mc") + removalAndRebuildHeader +
                               rebuildingLine("3_045000.mc") + readLine("3_045001.mc", 3) +
                               "Error occured: " + testCase.operation + ": " + systemDescription(testCase.errorNumber) +
                               ": \"<tmp>/merge/3_045000.mc\"\n");
  // The run stopped before the summary was rebuilt, so the pending list stays
  // for the next run to finish the job.
  EXPECT_EQ(readTree(merge()),
            (Tree{{"3_045000.mc", oldSummary}, {"3_045001.mc", data}, {".mcmerge-pending", "3_045000.mc\n"}}));
}

}  // namespace
}  // namespace mcmerge::test
