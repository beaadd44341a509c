// Backups and summaries are made durable a group at a time, by one flush for
// many files. The outcome and every line of the log must be those of one file
// at a time: a name taken by a copy still waiting in the group, a failed
// flush, and more files than one group holds.

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "board_files.h"
#include "merge_lines.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;
using namespace lines;

using GroupedStepsTest = ToolTest;

// The first arrival's backup takes a raised name that is the second arrival's
// own: the second must find that name holding other data, as it would had the
// first been backed up and moved before the second was looked at.
TEST_F(GroupedStepsTest, AnArrivalMeetsTheBackupNameTakenJustBeforeIt) {
  std::filesystem::create_directories(backup());
  writeFile(backup() / "3_045012.mc", boards::earlierPackage);
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  writeFile(in() / "3_045212.mc", boards::tenAndTwelveAgain);

  const ToolRun result = run(standardArguments(true));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            startOfRun(true) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") + backingUp("3_045012.mc") +
                "-> WARNING: backup " + backupPath("3_045012.mc") + " holds other data, so backing up as 3_045212.mc\n" +
                moving("3_045012.mc", "3_045012.mc") + scheduling("3_045000.mc") + found("3_045212.mc") +
                identity("kiln=3, run=45, pkg=212") + backingUp("3_045212.mc") + "-> WARNING: backup " +
                backupPath("3_045212.mc") + " holds other data, so backing up as 3_045412.mc\n" +
                moving("3_045212.mc", "3_045212.mc") + scheduling("3_045000.mc") + removalPhase + rebuildPhase +
                rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                reading("kiln=3, run=45, pkg=12", "3_045012.mc", 2) +
                reading("kiln=3, run=45, pkg=212", "3_045212.mc", 2) + boardTotals(boards::resultOfFour) +
                report(1, 2, 2, 0, 2, 4));
  EXPECT_EQ(readTree(backup()), (Tree{{"3_045012.mc", boards::earlierPackage},
                                      {"3_045212.mc", boards::tenAndTwelve},
                                      {"3_045412.mc", boards::tenAndTwelveAgain}}));
  EXPECT_EQ(readTree(in()), Tree{});
}

// The flush that would make the group's backups durable fails: it concerns the
// first file of the group, whose lines end with the error; no file has left
// the input directory, the later files were never reported, and no copy is
// left behind, in place or under a temporary name.
TEST_F(GroupedStepsTest, AFailedFlushOfTheBackupsEndsTheRunBeforeAnyFileMoves) {
  std::filesystem::create_directories(backup());
  const Tree arrivals{{"3_045012.mc", boards::tenAndTwelve},
                      {"3_045013.mc", boards::tenAndTwelveAgain},
                      {"4_046001.mc", boards::tenAndTwelve}};
  for (const auto& [name, content] : arrivals) writeFile(in() / name, content);
  ToolOptions options;
  options.environment = {{"MCMERGE_FAULTS", "flush@/backup/#1=EIO"}};

  const ToolRun result = run(standardArguments(true), options, faultInjectedBinary);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, startOfRun(true) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                               backingUp("3_045012.mc") +
                               errorLine(fileSystemError("copy_file", std::errc::io_error,
                                                         {inPath("3_045012.mc"), backupPath("3_045012.mc")})));
  EXPECT_EQ(readTree(in()), arrivals);
  EXPECT_EQ(readTree(merge()), Tree{});
  EXPECT_EQ(readTree(backup()), Tree{});
}

// An entry whose status cannot be read ends the run where it stands in the
// listing: the files before it, still waiting in the group, finish first and
// are reported, as they would have been one at a time.
TEST_F(GroupedStepsTest, AFailureAtALaterEntryLetsTheFilesWaitingBeforeItFinish) {
  std::filesystem::create_directories(backup());
  writeFile(in() / "3_045011.mc", boards::tenAndTwelve);
  writeFile(in() / "3_045012.mc", boards::tenAndTwelveAgain);
  ToolOptions options;
  options.environment = {{"MCMERGE_FAULTS", "lstat@/in/3_045012.mc=EIO"}};

  const ToolRun result = run(standardArguments(true), options, faultInjectedBinary);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output,
            startOfRun(true) + found("3_045011.mc") + identity("kiln=3, run=45, pkg=11") + backingUp("3_045011.mc") +
                moving("3_045011.mc", "3_045011.mc") + scheduling("3_045000.mc") +
                errorLine(fileSystemError("directory_entry::status", std::errc::io_error, {inPath("3_045012.mc")})));
  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", boards::tenAndTwelveAgain}}));
  EXPECT_EQ(readTree(backup()), (Tree{{"3_045011.mc", boards::tenAndTwelve}}));
  EXPECT_EQ(readTree(merge()),
            (Tree{{".mcmerge-pending", "3_045000.mc\n"}, {"3_045011.mc", boards::tenAndTwelve}}));
}

// A move that fails while the first group finishes on its own thread, as the
// next group is flushed and the files after it are copied: the run ends there
// as it would one file at a time. The files before it are merged and backed
// up, its own backup stands, and every later file, of its group or of the
// next, is still in the input, unreported, with no copy of it left behind.
TEST_F(GroupedStepsTest, AFailedMoveInAnEarlierGroupLeavesEveryLaterFileUntouched) {
  std::filesystem::create_directories(backup());
  constexpr unsigned arrivals = 300;  // two full groups and a part
  constexpr unsigned failing = 10;
  const auto nameOf = [](unsigned run) {
    char name[16];
    std::snprintf(name, sizeof name, "3_%03u012.mc", run);
    return std::string(name);
  };
  std::string expected = startOfRun(true);
  Tree backedUp;
  Tree merged;
  Tree leftIn;
  std::string pending;
  for (unsigned run = 0; run < arrivals; ++run) {
    const std::string name = nameOf(run);
    writeFile(in() / name, boards::tenAndTwelve);
    if (run > failing) {
      leftIn[name] = boards::tenAndTwelve;
      continue;
    }
    expected += found(name) + identity(identityOf(name)) + backingUp(name) + moving(name, name);
    backedUp[name] = boards::tenAndTwelve;
    // The list names the failing file's run as well: whether a move that
    // failed this way changed anything is not known.
    pending += name.substr(0, 5) + "000.mc\n";
    if (run == failing) {
      leftIn[name] = boards::tenAndTwelve;
      continue;
    }
    expected += scheduling(name.substr(0, 5) + "000.mc");
    merged[name] = boards::tenAndTwelve;
  }
  expected += errorLine(fileSystemError("rename", std::errc::io_error,
                                        {inPath(nameOf(failing)), mergePath(nameOf(failing))}));
  ToolOptions options;
  options.environment = {{"MCMERGE_FAULTS", "rename@/in/" + nameOf(failing) + "=EIO"}};

  const ToolRun result = run(standardArguments(true), options, faultInjectedBinary);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(readTree(in()), leftIn);
  EXPECT_EQ(readTree(backup()), backedUp);
  merged[".mcmerge-pending"] = pending;
  EXPECT_EQ(readTree(merge()), merged);
}

struct ManyGroupsCase {
  const char* label;
  bool withBackup;
  bool threadsRefused;  // the system refuses the tool every thread beside its first
};

// More arrivals than one group holds, each kiln run with its summary, with
// and without backups (with none, a group has nothing to flush), and on a
// system that refuses the tool a second thread (a user's limit on processes,
// say), where the work is done in one: the log and the trees are those of one
// file at a time.
class ManyGroupsTest : public ToolTest, public ::testing::WithParamInterface<ManyGroupsCase> {};

TEST_P(ManyGroupsTest, MoreFilesThanOneGroupHoldsAreHandledAsOneAtATime) {
  const auto [label, withBackup, threadsRefused] = GetParam();
  ToolOptions options;
  if (threadsRefused) {
    MCMERGE_SKIP_WITHOUT_UNPRIVILEGED_USER();
    options.runAs = unprivilegedUser();
    options.processLimit = 1;
    // A sanitized build's leak check at the end needs a thread of its own.
    options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  }
  if (withBackup) std::filesystem::create_directories(backup());
  constexpr unsigned runs = 300;  // two full groups and a part: one flushed while one finishes
  std::string expected = startOfRun(withBackup);
  std::string rebuilds;
  Tree merged;
  for (unsigned run = 0; run < runs; ++run) {
    char name[16];
    char summary[16];
    std::snprintf(name, sizeof name, "3_%03u012.mc", run);
    std::snprintf(summary, sizeof summary, "3_%03u000.mc", run);
    writeFile(in() / name, boards::tenAndTwelve);
    expected += found(name) + identity(identityOf(name)) + (withBackup ? backingUp(name) : "") + moving(name, name) +
                scheduling(summary);
    rebuilds += rebuilding(identityOf(summary), summary) + reading(identityOf(name), name, 2) +
                boardTotals(boards::resultOfTwo);
    merged[name] = boards::tenAndTwelve;
    merged[summary] = boards::summaryOfTwo;
  }
  expected += removalPhase + rebuildPhase + rebuilds + report(runs, withBackup ? runs : 0, runs, 0, runs, 2 * runs);

  if (threadsRefused) giveTreeTo(root(), *options.runAs);

  const ToolRun result = run(standardArguments(withBackup), options);

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readTree(merge()), merged);
  if (!withBackup) return;
  Tree backedUp;
  for (const auto& [name, content] : merged)
    if (!name.ends_with("000.mc")) backedUp[name] = content;
  EXPECT_EQ(readTree(backup()), backedUp);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyGroupsTest,
                         ::testing::Values(ManyGroupsCase{"WithBackups", true, false},
                                           ManyGroupsCase{"WithoutBackups", false, false},
                                           ManyGroupsCase{"WithBackupsAndNoThreadToSpare", true, true}),
                         [](const ::testing::TestParamInfo<ManyGroupsCase>& testCase) {
                           return std::string(testCase.param.label);
                         });

}  // namespace
}  // namespace mcmerge::test
