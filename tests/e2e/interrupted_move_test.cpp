// A power cut can keep some of a run's changes and lose others: on each disk
// any prefix of what was changed since its last flush survives. Across disks,
// an input leaves its directory only once the names of its copies are durable,
// and a temporary file left behind is removed only when its bytes are known
// to stand elsewhere, since it may hold the only copy of them.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board_files.h"
#include "data_ledger.h"
#include "fault_plan.h"
#include "merge_lines.h"
#include "sample_data.h"
#include "scoped_tmpfs.h"
#include "tool_test.h"
#include "volumes.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;
using namespace lines;

std::string puttingInPlace(const std::string& temporaryPath, const std::string& targetPath) {
  return "-> putting temporary file " + temporaryPath + " left by an interrupted run in place as " + targetPath +
         ": no other copy of its data is known\n";
}

std::string keeping(const std::string& temporaryPath) {
  return "-> WARNING: keeping temporary file " + temporaryPath +
         " left by an interrupted run: no other copy of its data is known, and it cannot be put in place under a "
         "name of its own\n";
}

std::string removingTemporary(const std::string& temporaryPath) {
  return "-> removing temporary file " + temporaryPath + " left by an interrupted run\n";
}

const std::string otherBoardUnderTheName = "other data under the name\n21.5\n";

struct LeftoverCase {
  const char* label;
  Tree inBefore;
  Tree mergeBefore;
  Tree backupBefore;
  std::string leftoverLines;  // after the start of the run
  std::string restOfRun;      // after the leftovers' lines, up to the end
  Tree mergeAfter;
  Tree backupAfter;
};

// The run finds what an interrupted run left; a copy whose bytes stand nowhere
// else is put in place as an arrival would be (its package raised when its own
// name is taken), or kept when it cannot be, and never removed.
class LeftoverTemporaryTest : public ToolTest, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverTemporaryTest, RemovedOnlyWhenItsBytesAreKnownElsewhere) {
  const LeftoverCase& c = GetParam();
  std::filesystem::create_directories(backup());
  for (const auto& [name, content] : c.inBefore) {
    writeFile(in() / name, content);
    setAge(in() / name, 3600);
  }
  for (const auto& [name, content] : c.mergeBefore) writeFile(merge() / name, content);
  for (const auto& [name, content] : c.backupBefore) writeFile(backup() / name, content);

  const ToolRun result = run(standardArguments(true));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startOfRun(true) + c.leftoverLines + c.restOfRun);
  EXPECT_EQ(readTree(merge()), c.mergeAfter);
  EXPECT_EQ(readTree(backup()), c.backupAfter);
}

// The three boards and the one of `otherBoardUnderTheName`: 10.5, 12.25, 30 and 21.5.
const std::string summaryOfBothFiles =
    "4,0000,0000,0001,0000,0001,0000,0000,0000,0000,0000,0000,0000,0000,0001,0000,0000,0001,000,000,"
    "7.815000,18.562500,74.250000,1622.562500\r\n";

const std::string mergeCopy = ".mcmerge-4242-0-3_045012.mc.tmp";
const std::string backupCopy = ".mcmerge-4242-1-3_045012.mc.tmp";
const std::string rebuildOfThreeBoards = rebuildPhase + rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                                         reading("kiln=3, run=45, pkg=12", "3_045012.mc", 3) +
                                         boardTotals("3, avg=17.5833, sd=8.80893");
const std::string arrivalOfThreeBoards = found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                                         backingUp("3_045012.mc") + moving("3_045012.mc", "3_045012.mc") +
                                         scheduling("3_045000.mc");

Tree everyNameTaken() {
  Tree taken;
  for (const std::string& name : allowedMergeNames("3_045012.mc")) taken[name] = otherBoardUnderTheName + name;
  return taken;
}

Tree with(Tree tree, const std::string& name, const std::string& content) {
  tree[name] = content;
  return tree;
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, LeftoverTemporaryTest,
    ::testing::Values(
        LeftoverCase{"OnlyCopyInTheMergeDirectoryIsPutInPlace",
                     {},
                     {{mergeCopy, threeBoards}},
                     {},
                     "\n" + puttingInPlace(mergePath(mergeCopy), mergePath("3_045012.mc")) + scheduling("3_045000.mc"),
                     removalPhase + rebuildOfThreeBoards + ToolTest::report(1, 0, 0, 0, 1, 3),
                     {{"3_045012.mc", threeBoards}, {"3_045000.mc", summaryOfThreeBoards}},
                     {}},
        LeftoverCase{"OnlyCopyWhoseNameIsTakenIsPutInPlaceRaised",
                     {},
                     {{mergeCopy, threeBoards}, {"3_045012.mc", otherBoardUnderTheName}},
                     {},
                     "\n" + puttingInPlace(mergePath(mergeCopy), mergePath("3_045212.mc")) + scheduling("3_045000.mc"),
                     removalPhase + rebuildPhase + rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                         reading("kiln=3, run=45, pkg=12", "3_045012.mc", 1) +
                         reading("kiln=3, run=45, pkg=212", "3_045212.mc", 3) +
                         boardTotals("4, avg=18.5625, sd=7.815") + ToolTest::report(1, 0, 0, 0, 2, 4),
                     {{"3_045012.mc", otherBoardUnderTheName}, {"3_045212.mc", threeBoards}, {"3_045000.mc", summaryOfBothFiles}},
                     {}},
        LeftoverCase{"OnlyCopyInTheBackupDirectoryIsPutInPlace",
                     {},
                     {},
                     {{backupCopy, threeBoards}},
                     "\n" + puttingInPlace(backupPath(backupCopy), backupPath("3_045012.mc")),
                     removalPhase + rebuildPhase + ToolTest::report(0, 0, 0, 0, 0, 0),
                     {},
                     {{"3_045012.mc", threeBoards}}},
        LeftoverCase{"CopyWithEveryNameTakenIsKept",
                     {},
                     {},
                     with(everyNameTaken(), backupCopy, threeBoards),
                     "\n" + keeping(backupPath(backupCopy)),
                     removalPhase + rebuildPhase + ToolTest::report(0, 0, 0, 0, 0, 0),
                     {},
                     with(everyNameTaken(), backupCopy, threeBoards)},
        // A copy cut short while its input still waits: the input holds all of it.
        LeftoverCase{"PartialCopyOfAWaitingInputIsRemoved",
                     {{"3_045012.mc", threeBoards}},
                     {{mergeCopy, threeBoards.substr(0, 9)}},
                     {{backupCopy, ""}},
                     "\n" + removingTemporary(mergePath(mergeCopy)) + "\n" + removingTemporary(backupPath(backupCopy)),
                     arrivalOfThreeBoards + removalPhase + rebuildOfThreeBoards + ToolTest::report(1, 1, 1, 0, 1, 3),
                     {{"3_045012.mc", threeBoards}, {"3_045000.mc", summaryOfThreeBoards}},
                     {{"3_045012.mc", threeBoards}}},
        // A power cut kept the backup's bytes only under its temporary name, and
        // the meter sends new data under the same name: both get a backup name
        // of that cycle in the one run, the leftover first.
        LeftoverCase{"BackupCopyUnderAnArrivingNameIsPutInPlaceAndTheArrivalRaised",
                     {{"3_045012.mc", threeBoards}},
                     {},
                     {{backupCopy, otherBoardUnderTheName}},
                     "\n" + puttingInPlace(backupPath(backupCopy), backupPath("3_045012.mc")),
                     found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") + backingUp("3_045012.mc") +
                         "-> WARNING: backup " + backupPath("3_045012.mc") +
                         " holds other data, so backing up as 3_045212.mc\n" + moving("3_045012.mc", "3_045012.mc") +
                         scheduling("3_045000.mc") + removalPhase + rebuildOfThreeBoards +
                         ToolTest::report(1, 1, 1, 0, 1, 3),
                     {{"3_045012.mc", threeBoards}, {"3_045000.mc", summaryOfThreeBoards}},
                     {{"3_045012.mc", otherBoardUnderTheName}, {"3_045212.mc", threeBoards}}},
        // Its rename reached the disk after all, or the data was merged under a raised name.
        LeftoverCase{"CopyWhoseBytesStandUnderAnotherNameOfItsCycleIsRemoved",
                     {},
                     {{mergeCopy, threeBoards}, {"3_045412.mc", threeBoards}},
                     {{backupCopy, threeBoards}, {"3_045012.mc", threeBoards}},
                     "\n" + removingTemporary(mergePath(mergeCopy)) + "\n" + removingTemporary(backupPath(backupCopy)),
                     removalPhase + rebuildPhase + ToolTest::report(0, 0, 0, 0, 0, 0),
                     {{"3_045412.mc", threeBoards}},
                     {{"3_045012.mc", threeBoards}}}),
    caseName<LeftoverCase>);

struct KillCase {
  const char* label;
  const char* faults;
};

// Input, merge and backup directories on three file systems. The run is
// killed at the flush that makes the names of a group's copies durable: by
// then no input may have left, and the next run must end with every file
// merged once and backed up, none lost.
class KilledBeforeNamesAreDurableTest : public ToolTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    std::filesystem::create_directories(backup());
    mergeFileSystem_ = ScopedTmpfs::tryMount(merge(), 4 << 20);
    if (mergeFileSystem_) backupFileSystem_ = ScopedTmpfs::tryMount(backup(), 4 << 20);
  }

  std::unique_ptr<ScopedTmpfs> mergeFileSystem_;
  std::unique_ptr<ScopedTmpfs> backupFileSystem_;
};

TEST_P(KilledBeforeNamesAreDurableTest, NoInputLeavesBeforeTheFlushAndNothingIsLost) {
  if (!backupFileSystem_) GTEST_SKIP() << "needs to mount file systems of its own (root)";
  ASSERT_TRUE(onDifferentVolumes(in(), merge()));
  ASSERT_TRUE(onDifferentVolumes(in(), backup()));
  Tree arrivals;
  for (const std::string name : {"3_045012.mc", "3_045013.mc", "4_001001.mc"}) {
    arrivals[name] = "header " + name + "\n10.5,12.25,30\n";
    writeFile(in() / name, arrivals[name]);
    setAge(in() / name, 3600);
  }
  DataLedger ledger;
  ledger.addDirectory(in(), false);
  ToolOptions options;
  options.environment = {{"MCMERGE_FAULTS", GetParam().faults}};

  const ToolRun killed = run(standardArguments(true), options, faultInjectedBinary);

  EXPECT_EQ(killed.exitStatus, killedStatus) << killed.output;
  EXPECT_EQ(readTree(in()), arrivals);

  const ToolRun next = run(standardArguments(true));

  EXPECT_EQ(next.exitStatus, 0) << next.output;
  EXPECT_EQ(ledger.problems(in(), merge(), true), std::vector<std::string>{});
  EXPECT_EQ(readTree(backup()), arrivals);
  EXPECT_EQ(temporaryFilesIn(merge()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    ThreeFileSystems, KilledBeforeNamesAreDurableTest,
    ::testing::Values(KillCase{"AtTheBackupDirectorysFlush", "fsync_directory@/backup#1=KILL 2000"},
                      KillCase{"AtTheMergeDirectorysFlush", "fsync_directory@/merge#1=KILL 2000"}),
    caseName<KillCase>);

}  // namespace
}  // namespace mcmerge::test
