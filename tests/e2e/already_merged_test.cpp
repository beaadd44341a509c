/*
 * Runs the whole tool on one arriving file and checks its exit status, its log and the directories
 * it leaves. In the first three tests the merge directory already holds the same data, under the
 * file's own name or with its package number raised by 400, and the file must leave the input
 * without being moved. In the last test the file cannot be opened and must stay. Whole directory
 * trees are compared, so a stray or altered file fails a test too.
 */
#include <map>
#include <string>

#include "board_files.h"
#include "merge_lines.h"
#include "run_output.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;
using namespace lines;

// Both are a header line without boards, and they differ from each other and from the arriving
// file. They can therefore occupy names in the merge directory while the summary stays at 2
// boards, average 11.
const std::string otherData = boards::headerOnly("other boards of this kiln run");
const std::string moreOtherData = boards::headerOnly("yet other boards of this kiln run");

// A file sent a second time, or left in the input by an interrupted run, must
// not be merged twice: its boards would count double in the summary.
using AlreadyMergedTest = ToolTest;

TEST_F(AlreadyMergedTest, SameDataUnderItsOwnNameIsNotMovedButRemovedFromTheInput) {
  std::filesystem::create_directories(backup());
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  writeFile(merge() / "3_045012.mc", boards::tenAndTwelve);

  const ToolRun result = run(standardArguments(true));

  EXPECT_EQ(result.exitStatus, 0);
  // The backup step comes before the comparison with the merge directory, so even data merged
  // already is backed up. The summary is rebuilt although no file was moved, and the input file is
  // removed before that rebuild.
  EXPECT_EQ(result.output, startOfRun(true) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                               backingUp("3_045012.mc") + alreadyMerged("3_045012.mc", "3_045012.mc") +
                               scheduling("3_045000.mc") + removalPhase + removing("3_045012.mc") +
                               rebuildPhase + rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                               reading("kiln=3, run=45, pkg=12", "3_045012.mc", 2) +
                               boardTotals(boards::resultOfTwo) + report(1, 1, 0, 0, 1, 2));
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readTree(merge()),
            (Tree{{"3_045012.mc", boards::tenAndTwelve}, {"3_045000.mc", boards::summaryOfTwo}}));
  EXPECT_EQ(readTree(backup()), (Tree{{"3_045012.mc", boards::tenAndTwelve}}));
}

TEST_F(AlreadyMergedTest, SameDataUnderARaisedNameIsNotMovedButRemovedFromTheInput) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  // 012 and 212 hold other data, so the search has to go on to 412 to find the match.
  const Tree mergeBefore{
      {"3_045012.mc", otherData}, {"3_045212.mc", moreOtherData}, {"3_045412.mc", boards::tenAndTwelve}};
  for (const auto& [name, content] : mergeBefore) writeFile(merge() / name, content);

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  const std::string expected =
      startOfRun(false) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
      alreadyMerged("3_045412.mc", "3_045012.mc") + scheduling("3_045000.mc") + removalPhase +
      removing("3_045012.mc") + rebuildPhase + rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
      reading("kiln=3, run=45, pkg=12", "3_045012.mc", 0) + reading("kiln=3, run=45, pkg=212", "3_045212.mc", 0) +
      reading("kiln=3, run=45, pkg=412", "3_045412.mc", 2) + boardTotals(boards::resultOfTwo) +
      report(1, 0, 0, 0, 3, 2);
  // The rebuild reads several files, and the order in which a directory is listed is not fixed, so
  // both texts go through RunOutput::of instead of being compared as they stand.
  EXPECT_EQ(RunOutput::of(result.output), RunOutput::of(expected));
  EXPECT_EQ(readTree(in()), Tree{});
  // The new summary is the only change allowed in the merge directory.
  Tree mergeAfter = mergeBefore;
  mergeAfter["3_045000.mc"] = boards::summaryOfTwo;
  EXPECT_EQ(readTree(merge()), mergeAfter);
}

// A free name before the one holding the same data must not hide it: the file
// was merged under the later name while the earlier one was taken.
TEST_F(AlreadyMergedTest, SameDataBehindAFreeRaisedNameIsStillFound) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  // Here 212 is free. Stopping there would move the file in as 3_045212.mc, and the summary would
  // count 4 boards instead of 2.
  const Tree mergeBefore{{"3_045012.mc", otherData}, {"3_045412.mc", boards::tenAndTwelve}};
  for (const auto& [name, content] : mergeBefore) writeFile(merge() / name, content);

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  const std::string expected =
      startOfRun(false) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
      alreadyMerged("3_045412.mc", "3_045012.mc") + scheduling("3_045000.mc") + removalPhase +
      removing("3_045012.mc") + rebuildPhase + rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
      reading("kiln=3, run=45, pkg=12", "3_045012.mc", 0) + reading("kiln=3, run=45, pkg=412", "3_045412.mc", 2) +
      boardTotals(boards::resultOfTwo) + report(1, 0, 0, 0, 2, 2);
  EXPECT_EQ(RunOutput::of(result.output), RunOutput::of(expected));
  EXPECT_EQ(readTree(in()), Tree{});
  Tree mergeAfter = mergeBefore;
  mergeAfter["3_045000.mc"] = boards::summaryOfTwo;
  EXPECT_EQ(readTree(merge()), mergeAfter);
}

// An arriving file that cannot be read is never moved unread, whether its name
// is free or taken: its boards would be missing from the summary for good. It
// stays for the next run, and the run goes on and ends with status 2.
class UnreadableArrivalTest : public ToolTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnreadableArrivalTest, StaysInTheInputForTheNextRun) {
  const bool ownNameTaken = GetParam();
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  if (ownNameTaken) writeFile(merge() / "3_045012.mc", otherData);
  ToolOptions options;
  // Makes the tool fail with permission denied when it opens a file in the input. The setting goes
  // to the tool's run only, so the test can still read the directories afterwards.
  options.environment = {{"MCMERGE_FAULTS", "open@/in/=EACCES"}};

  const ToolRun result = run(standardArguments(false), options, faultInjectedBinary);

  EXPECT_EQ(result.exitStatus, 2);
  // Nothing was merged, so no summary is scheduled or rebuilt, and the last figure of the report,
  // 1, is the file left behind. The same log is expected whether the name is free or taken.
  EXPECT_EQ(result.output,
            startOfRun(false) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                leftByError(fileSystemError("open", std::errc::permission_denied, {inPath("3_045012.mc")}), "3_045012.mc") +
                removalPhase + rebuildPhase + report(0, 0, 0, 0, 0, 0, 1));
  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", boards::tenAndTwelve}}));
  EXPECT_EQ(readTree(merge()), (ownNameTaken ? Tree{{"3_045012.mc", otherData}} : Tree{}));
}

INSTANTIATE_TEST_SUITE_P(NameFreeOrTaken, UnreadableArrivalTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& name) {
                           return std::string(name.param ? "TakenName" : "FreeName");
                         });

}  // namespace
}  // namespace mcmerge::test
