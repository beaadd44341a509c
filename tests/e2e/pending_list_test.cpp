// The pending list: a run records the summaries it makes stale before it
// changes anything, and removes the list once they are all written; a run that
// ends early leaves the list, and the next run rebuilds what it names.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data_ledger.h"
#include "fault_plan.h"
#include "merge_lines.h"
#include "sample_data.h"
#include "tool_test.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;

const std::string pendingList = ".mcmerge-pending";

class PendingListTest : public ToolTest {
 protected:
  ToolRun runWithFaults(const std::string& faults) {
    ToolOptions options;
    options.environment = {{"MCMERGE_FAULTS", faults}};
    return run(standardArguments(false), options, faultInjectedBinary);
  }

  // A run over an empty input directory that only rebuilds what the list names.
  std::string repairRun(const std::vector<std::string>& summaries, const std::string& rebuilds, unsigned dataFiles,
                        unsigned boards) const {
    std::string text = startOfRun(false) + "\n";
    for (const std::string& summary : summaries)
      text += lines::leftPending(summary);
    return text + "\n-> looking for files to remove...\n\n-> looking for summary files to rebuild...\n" + rebuilds +
           report(static_cast<unsigned>(summaries.size()), 0, 0, 0, dataFiles, boards);
  }
};

// The rebuild of kiln runs 3/45 (threeBoards in 3_045012.mc) and 4/1 (12.5 in 4_001001.mc).
const std::string rebuildsOfTwoRuns =
    "\n-> rebuilding kiln=3, run=45, pkg=0 (<tmp>/merge/3_045000.mc)\n"
    "-> found kiln=3, run=45, pkg=12 (3_045012.mc)\n"
    "-> reading boards from 3_045012.mc [3]\n"
    "-> boards=3, avg=17.5833, sd=8.80893\n"
    "\n-> rebuilding kiln=4, run=1, pkg=0 (<tmp>/merge/4_001000.mc)\n"
    "-> found kiln=4, run=1, pkg=1 (4_001001.mc)\n"
    "-> reading boards from 4_001001.mc [1]\n"
    "-> boards=1, avg=12.5, sd=0\n";

struct SummaryWriteFault {
  const char* what;
  const char* faults;  // the pending list is written before the summary, through the same steps
  const char* errorLine;
};

class FailedSummaryWriteTest : public PendingListTest, public ::testing::WithParamInterface<SummaryWriteFault> {};

TEST_P(FailedSummaryWriteTest, LeavesTheListAndTheNextRunRebuildsTheSummary) {
  writeFile(in() / "3_045012.mc", threeBoards);
  writeFile(merge() / "3_045000.mc", "earlier summary\r\n");

  const ToolRun failed = runWithFaults(GetParam().faults);

  EXPECT_EQ(failed.exitStatus, 2);
  EXPECT_TRUE(
      failed.output.ends_with("-> reading boards from 3_045012.mc [3]\n" + std::string(GetParam().errorLine) + "\n"))
      << failed.output;
  EXPECT_EQ(readTree(merge()),
            (std::map<std::string, std::string>{
                {"3_045000.mc", "earlier summary\r\n"}, {"3_045012.mc", threeBoards}, {pendingList, "3_045000.mc\n"}}));

  const ToolRun next = run(standardArguments(false));

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(next.output, repairRun({"3_045000.mc"},
                                   "\n-> rebuilding kiln=3, run=45, pkg=0 (<tmp>/merge/3_045000.mc)\n"
                                   "-> found kiln=3, run=45, pkg=12 (3_045012.mc)\n"
                                   "-> reading boards from 3_045012.mc [3]\n"
                                   "-> boards=3, avg=17.5833, sd=8.80893\n",
                                   1, 3));
  EXPECT_EQ(readTree(merge()),
            (std::map<std::string, std::string>{{"3_045000.mc", summaryOfThreeBoards}, {"3_045012.mc", threeBoards}}));
}

INSTANTIATE_TEST_SUITE_P(
    AtEachStep, FailedSummaryWriteTest,
    ::testing::Values(SummaryWriteFault{"Opening", "open@.tmp#2=EIO",
                                        "Error occured: open: Input/output error: \"<tmp>/merge/3_045000.mc\""},
                      SummaryWriteFault{"Writing", "write@/merge/#2=ENOSPC",
                                        "Error occured: write: No space left on device: \"<tmp>/merge/3_045000.mc\""},
                      SummaryWriteFault{"Flushing", "flush@/merge/#2=EIO",
                                        "Error occured: close: Input/output error: \"<tmp>/merge/3_045000.mc\""},
                      SummaryWriteFault{"PuttingInPlace", "rename@/merge/#2=EIO",
                                        "Error occured: rename: Input/output error: \"<tmp>/merge/3_045000.mc\""}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

TEST_F(PendingListTest, ASummaryWrittenBeforeTheFailureIsRebuiltAgainWithTheOneThatWasNot) {
  writeFile(in() / "3_045012.mc", threeBoards);
  writeFile(in() / "4_001001.mc", "second run\n12.5\n");
  // The second summary cannot be written; the first is rebuilt and in place.
  const ToolRun failed = runWithFaults("write@-4_001000.mc.tmp=ENOSPC");

  EXPECT_EQ(failed.exitStatus, 2);
  EXPECT_TRUE(
      failed.output.ends_with("Error occured: write: No space left on device: \"<tmp>/merge/4_001000.mc\"\n"))
      << failed.output;
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), summaryOfThreeBoards);
  EXPECT_FALSE(stdfs::exists(merge() / "4_001000.mc"));
  EXPECT_EQ(readFile(merge() / pendingList), "3_045000.mc\n4_001000.mc\n");

  const ToolRun next = run(standardArguments(false));

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(next.output, repairRun({"3_045000.mc", "4_001000.mc"}, rebuildsOfTwoRuns, 2, 4));
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), summaryOfThreeBoards);
  EXPECT_EQ(readFile(merge() / "4_001000.mc"),
            "1,0000,0000,0000,0000,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,000,000,"
            "0.000000,12.500000,12.500000,156.250000\r\n");
  EXPECT_FALSE(stdfs::exists(merge() / pendingList));
}

// A summary that arrives alone is not moved, so the list must name its run
// before the removal deletes the only sign that it needs a rebuild.
TEST_F(PendingListTest, ASummaryArrivingAloneIsRecordedBeforeItIsRemoved) {
  writeFile(in() / "3_045000.mc", "summary sent with the data\r\n");
  writeFile(merge() / "3_045012.mc", threeBoards);
  writeFile(merge() / "3_045000.mc", "stale summary\r\n");

  // Killed after the removal, as the rebuild starts to list the merge directory
  // (the first listing looks for temporary files an interrupted run left); hung
  // there first, so that the log holds every line written before the kill. The
  // rebuild's own lines wait until it completes, so none of them is out yet.
  const ToolRun killed = runWithFaults("opendir@/merge#2=KILL 2000");

  EXPECT_EQ(killed.exitStatus, killedStatus);
  EXPECT_TRUE(
      killed.output.ends_with("-> removing <tmp>/in/3_045000.mc\n\n-> looking for summary files to rebuild...\n"))
      << killed.output;
  EXPECT_EQ(readTree(in()), (std::map<std::string, std::string>{}));
  EXPECT_EQ(readFile(merge() / pendingList), "3_045000.mc\n");

  const ToolRun next = run(standardArguments(false));

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_NE(next.output.find(lines::leftPending("3_045000.mc")),
            std::string::npos)
      << next.output;
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), summaryOfThreeBoards);
  EXPECT_FALSE(stdfs::exists(merge() / pendingList));
}

// Operators have a summary rebuilt by adding its name to the list by hand,
// in whatever editor is at hand: CR LF line ends, no line end after the last
// name, and a line that names no summary is reported but must not stop the others.
TEST_F(PendingListTest, AListWrittenByHandHasItsSummariesRebuilt) {
  writeFile(merge() / "3_045012.mc", threeBoards);
  writeFile(merge() / "3_045000.mc", "stale summary\r\n");
  writeFile(merge() / "4_001001.mc", "second run\n12.5\n");
  writeFile(merge() / pendingList, "3_045000.mc\r\nrebuild these please\r\n4_001000.mc");

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startOfRun(false) + "\n" + lines::leftPending("3_045000.mc") +
                               lines::ignoredPendingLine(2, "\"rebuild these please\"") +
                               lines::leftPending("4_001000.mc") + lines::removalPhase + lines::rebuildPhase +
                               rebuildsOfTwoRuns + report(2, 0, 0, 0, 2, 4));
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), summaryOfThreeBoards);
  EXPECT_TRUE(stdfs::exists(merge() / "4_001000.mc"));
  EXPECT_FALSE(stdfs::exists(merge() / pendingList));
}

// The files that finish together after one flush to disk are recorded in one
// write of the list, before the first of them changes anything: a run killed
// after that first move leaves every run of the group pending, which costs the
// next run a rebuild too many at most, never one too few.
TEST_F(PendingListTest, RecordsEveryRunOfAGroupBeforeItsFirstMove) {
  writeFile(in() / "3_045012.mc", threeBoards);
  writeFile(in() / "4_001001.mc", "second run\n12.5\n");

  const ToolRun killed = runWithFaults("rename@/in/3_045012.mc=KILL");

  EXPECT_EQ(killed.exitStatus, killedStatus);
  EXPECT_EQ(readFile(merge() / pendingList), "3_045000.mc\n4_001000.mc\n");
  EXPECT_EQ(readTree(in()), (std::map<std::string, std::string>{{"3_045012.mc", threeBoards},
                                                                {"4_001001.mc", "second run\n12.5\n"}}));

  const ToolRun next = run(standardArguments(false));

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), summaryOfThreeBoards);
  EXPECT_FALSE(stdfs::exists(merge() / pendingList));
}

// When that one write fails, the failure belongs to the first file that needed
// a run the list did not yet name, as if each file had written the list for
// itself: a file of a run named already is moved before it.
TEST_F(PendingListTest, AFailedWriteFallsOnTheFirstFileThatNeedsIt) {
  writeFile(merge() / pendingList, "3_045000.mc\n");
  writeFile(in() / "3_045012.mc", threeBoards);
  writeFile(in() / "4_001001.mc", "second run\n12.5\n");

  const ToolRun result = runWithFaults("write@/merge/#1=ENOSPC");

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output,
            startOfRun(false) + "\n" + lines::leftPending("3_045000.mc") + lines::found("3_045012.mc") +
                lines::identity(lines::identityOf("3_045012.mc")) + lines::moving("3_045012.mc", "3_045012.mc") +
                lines::scheduling("3_045000.mc") + lines::found("4_001001.mc") +
                lines::identity(lines::identityOf("4_001001.mc")) + lines::moving("4_001001.mc", "4_001001.mc") +
                lines::errorLine(lines::fileSystemError("write", std::errc::no_space_on_device,
                                                        {lines::mergePath(pendingList)})));
  EXPECT_EQ(readTree(in()), (std::map<std::string, std::string>{{"4_001001.mc", "second run\n12.5\n"}}));
  EXPECT_EQ(readFile(merge() / "3_045012.mc"), threeBoards);
  EXPECT_EQ(readFile(merge() / pendingList), "3_045000.mc\n");
}

struct ListWriteFault {
  const char* what;
  const char* arrival;  // a data file is moved, a summary is removed: neither may happen unrecorded
  const char* faults;
  const char* errorLine;
};

class UnwritableListTest : public PendingListTest, public ::testing::WithParamInterface<ListWriteFault> {};

TEST_P(UnwritableListTest, EndsTheRunBeforeTheInputChanges) {
  writeFile(in() / GetParam().arrival, threeBoards);
  writeFile(merge() / "3_045001.mc", "older data\n12.5\n");
  writeFile(merge() / "3_045000.mc", "earlier summary\r\n");
  const std::map<std::string, std::string> inputBefore = readTree(in());
  const std::map<std::string, std::string> mergeBefore = readTree(merge());

  const ToolRun result = runWithFaults(GetParam().faults);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_TRUE(result.output.ends_with(std::string(GetParam().errorLine) + "\n")) << result.output;
  EXPECT_EQ(readTree(in()), inputBefore);
  EXPECT_EQ(readTree(merge()), mergeBefore);
}

INSTANTIATE_TEST_SUITE_P(
    AtEachStep, UnwritableListTest,
    ::testing::Values(ListWriteFault{"OpeningBeforeAMove", "3_045012.mc", "open@.tmp#1=EIO",
                                     "Error occured: open: Input/output error: \"<tmp>/merge/.mcmerge-pending\""},
                      ListWriteFault{"WritingBeforeAMove", "3_045012.mc", "write@/merge/#1=ENOSPC",
                                     "Error occured: write: No space left on device: \"<tmp>/merge/.mcmerge-pending\""},
                      ListWriteFault{"FlushingBeforeAMove", "3_045012.mc", "fsync@/merge/#1=EIO",
                                     "Error occured: close: Input/output error: \"<tmp>/merge/.mcmerge-pending\""},
                      ListWriteFault{"PuttingInPlaceBeforeAMove", "3_045012.mc", "rename@/merge/#1=EROFS",
                                     "Error occured: rename: Read-only file system: \"<tmp>/merge/.mcmerge-pending\""},
                      ListWriteFault{
                          "WritingBeforeARemoval", "3_045000.mc", "write@/merge/#1=ENOSPC",
                          "Error occured: write: No space left on device: \"<tmp>/merge/.mcmerge-pending\""}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

// Whatever else stands under the list's name is neither followed, nor read,
// nor replaced: one warning says so, and as no change can be recorded, the
// first file that would change ends the run before anything changes.
struct RefusedList {
  const char* label;
  const char* whatItIs;   // as the warning says it
  std::string errorLine;  // at the first file that needs the list
};

class RefusedListTest : public PendingListTest, public ::testing::WithParamInterface<RefusedList> {};

TEST_P(RefusedListTest, IsLeftAsItIsAndNothingChanges) {
  const RefusedList& refused = GetParam();
  const stdfs::path list = merge() / pendingList;
  const std::string secret = "what the list's reader must not show\n";
  const std::string oversized(10 * 1000 * 64 + 1, '\0');
  const std::string label = refused.label;
  if (label == "SymbolicLink") {
    MCMERGE_SKIP_WITHOUT_SYMBOLIC_LINKS();
    writeFile(root() / "secret", secret);
    stdfs::create_symlink(root() / "secret", list);
  } else if (label == "Directory") {
    stdfs::create_directory(list);
  } else if (label == "Fifo") {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFO in a directory";
#else
    ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
#endif
  } else {
    writeFile(list, oversized);
  }
  writeFile(in() / "3_045012.mc", threeBoards);

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, startOfRun(false) + "\n-> WARNING: not reading " + lines::mergePath(pendingList) +
                               ", which is " + refused.whatItIs +
                               ": it is left as it is, and no file is merged until it is removed\n" +
                               lines::found("3_045012.mc") + lines::identity(lines::identityOf("3_045012.mc")) +
                               lines::moving("3_045012.mc", "3_045012.mc") + refused.errorLine);
  EXPECT_EQ(readTree(in()), (std::map<std::string, std::string>{{"3_045012.mc", threeBoards}}));
  if (label == "SymbolicLink") {
    EXPECT_EQ(stdfs::read_symlink(list), root() / "secret");
    EXPECT_EQ(readFile(root() / "secret"), secret);
  } else if (label == "Directory") {
    EXPECT_TRUE(stdfs::is_directory(stdfs::symlink_status(list)));
  } else if (label == "Fifo") {
    EXPECT_EQ(stdfs::symlink_status(list).type(), stdfs::file_type::fifo);
  } else {
    EXPECT_EQ(readFile(list), oversized);
  }
  EXPECT_EQ(temporaryFilesIn(merge()), std::vector<std::string>{});
}

std::string listError(std::errc error) {
  return lines::errorLine(lines::fileSystemError("write", error, {lines::mergePath(pendingList)}));
}

INSTANTIATE_TEST_SUITE_P(
    UnderTheListsName, RefusedListTest,
    ::testing::Values(
        RefusedList{"SymbolicLink", "a symbolic link", listError(std::errc::too_many_symbolic_link_levels)},
        RefusedList{"Directory", "a directory", listError(std::errc::is_a_directory)},
        RefusedList{"Fifo", "not a regular file",
                    "Error occured: write: Not a regular file: \"" + lines::mergePath(pendingList) + "\"\n"},
        RefusedList{"LargerThanAnyList", "larger than a list of every kiln run's summary",
                    listError(std::errc::file_too_large)}),
    caseName<RefusedList>);

}  // namespace
}  // namespace mcmerge::test
