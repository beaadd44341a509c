// Files and directories the tool may not read or write. Root ignores
// permissions, so the tool runs as the unprivileged user here.

#include <map>
#include <string>
#include <vector>

#include "board_files.h"
#include "data_ledger.h"
#include "fs/directory_lock.h"
#include "merge_lines.h"
#include "sample_data.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;
using stdfs::perms;

// What is restricted, named from the scratch directory.
enum class Target {
  arrivingFile,
  olderDataFile,
  summaryFile,
  lockFile,
  inputDirectory,
  mergeDirectory,
  mergeDirectoryBeforeItsFirstRun,  // without the lock file that every run leaves
  backupDirectory
};

struct PermissionFault {
  const char* what;
  bool withBackup;
  Target target;
  perms permissions;
  int exitStatus;
  const char* expectedLine;     // the error line at the end, or a line within a complete run
  bool moved;                   // whether 3_045012.mc reaches the merge directory
  const char* boardsInSummary;  // the first field of the summary a complete run writes
  // A failure of one file or one summary lets the run go on to its report; a
  // failure of a destination ends it at its error line.
  bool runGoesOn = false;
};

class UnprivilegedRunTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MCMERGE_SKIP_WITHOUT_UNPRIVILEGED_USER();
  }

  // Gives the whole scratch tree to the unprivileged user, as an operator's
  // directories belong to the account that runs the tool.
  void handOver() const {
    stdfs::permissions(
        root(), perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
    giveTreeTo(root(), unprivilegedUser());
  }
};

class PermissionTest : public UnprivilegedRunTest, public ::testing::WithParamInterface<PermissionFault> {
 protected:
  stdfs::path pathOf(Target target) const {
    switch (target) {
      case Target::arrivingFile:
        return in() / "3_045012.mc";
      case Target::olderDataFile:
        return merge() / "3_045001.mc";
      case Target::summaryFile:
        return merge() / "3_045000.mc";
      case Target::lockFile:
        return merge() / std::string(fs::lockFileName);
      case Target::inputDirectory:
        return in();
      case Target::mergeDirectory:
      case Target::mergeDirectoryBeforeItsFirstRun:
        return merge();
      case Target::backupDirectory:
        return backup();
    }
    return {};
  }
};

TEST_P(PermissionTest, EndsAsExpectedWithoutLosingData) {
  const PermissionFault& fault = GetParam();
  writeFile(in() / "3_045012.mc", threeBoards);
  writeFile(merge() / "3_045001.mc", "older data\n12.5\n");
  writeFile(merge() / "3_045000.mc", "earlier summary\r\n");
  if (fault.target != Target::mergeDirectoryBeforeItsFirstRun) writeFile(merge() / std::string(fs::lockFileName), "");
  if (fault.withBackup) stdfs::create_directories(backup());
  DataLedger ledger;
  ledger.addDirectory(in(), false);
  ledger.addDirectory(merge(), true);
  handOver();
  stdfs::permissions(pathOf(fault.target), fault.permissions);
  ToolOptions asNobody;
  asNobody.runAs = unprivilegedUser();

  const ToolRun result = run(standardArguments(fault.withBackup), asNobody);

  EXPECT_EQ(result.exitStatus, fault.exitStatus);
  const std::string line = std::string(fault.expectedLine) + "\n";
  if (fault.exitStatus == 2 && !fault.runGoesOn) {
    EXPECT_TRUE(result.output.ends_with(line)) << result.output;
  } else {
    EXPECT_NE(result.output.find(line), std::string::npos) << result.output;
  }
  if (fault.exitStatus == 2) {
    EXPECT_EQ(readFile(merge() / "3_045000.mc"), "earlier summary\r\n");
  } else {
    EXPECT_TRUE(readFile(merge() / "3_045000.mc").starts_with(std::string(fault.boardsInSummary) + ","));
  }
  EXPECT_EQ(ledger.problems(in(), merge(), false), std::vector<std::string>{});
  EXPECT_EQ(stdfs::exists(merge() / "3_045012.mc"), fault.moved);
  EXPECT_EQ(stdfs::exists(in() / "3_045012.mc"), !fault.moved);
  EXPECT_EQ(temporaryFilesIn(merge()), std::vector<std::string>{});
  if (fault.withBackup) {
    EXPECT_FALSE(stdfs::exists(backup() / "3_045012.mc"));
    EXPECT_EQ(temporaryFilesIn(backup()), std::vector<std::string>{});
  }
}

constexpr perms readOnlyDirectory = perms::owner_read | perms::owner_exec;

INSTANTIATE_TEST_SUITE_P(
    AsAnUnprivilegedUser, PermissionTest,
    ::testing::Values(
        // A rename would move it without reading it, and its boards would be
        // missing from a summary that no later run repairs: it stays instead.
        PermissionFault{"UnreadableArrivalStaysInTheInput", false, Target::arrivingFile, perms::none, 2,
                        "Error occured: open: Permission denied: \"<tmp>/in/3_045012.mc\"", false, "", true},
        PermissionFault{"UnreadableArrivalIsNotBackedUp", true, Target::arrivingFile, perms::none, 2,
                        "Error occured: open: Permission denied: \"<tmp>/in/3_045012.mc\"", false, "", true},
        // The summary waits, pending, until the file can be read.
        PermissionFault{"UnreadableOlderDataFileKeepsTheSummaryPending", false, Target::olderDataFile, perms::none, 2,
                        "Error occured: read: Permission denied: \"<tmp>/merge/3_045001.mc\"", true, "", true},
        PermissionFault{
            "UnlistableInputDirectory", false, Target::inputDirectory, perms::owner_write | perms::owner_exec, 2,
            "Error occured: directory_iterator::directory_iterator: Permission denied: \"<tmp>/in\"", false, ""},
        PermissionFault{"ReadOnlyInputDirectory", false, Target::inputDirectory, readOnlyDirectory, 2,
                        "Error occured: rename: Permission denied: \"<tmp>/in/3_045012.mc\", "
                        "\"<tmp>/merge/3_045012.mc\"",
                        false, ""},
        PermissionFault{"ReadOnlyMergeDirectory", false, Target::mergeDirectory, readOnlyDirectory, 2,
                        "Error occured: open: Permission denied: \"<tmp>/merge/.mcmerge-pending\"", false, ""},
        PermissionFault{"ReadOnlyMergeDirectoryBeforeItsFirstRun", false, Target::mergeDirectoryBeforeItsFirstRun,
                        readOnlyDirectory, 2, "Error occured: open: Permission denied: \"<tmp>/merge/.mcmerge-lock\"",
                        false, ""},
        // The lock file is opened for writing, as locks on network file systems need.
        PermissionFault{"ReadOnlyLockFile", false, Target::lockFile, perms::owner_read, 2,
                        "Error occured: open: Permission denied: \"<tmp>/merge/.mcmerge-lock\"", false, ""},
        PermissionFault{"ReadOnlyBackupDirectory", true, Target::backupDirectory, readOnlyDirectory, 2,
                        "Error occured: copy_file: Permission denied: \"<tmp>/in/3_045012.mc\", "
                        "\"<tmp>/backup/3_045012.mc\"",
                        false, ""},
        // The summary is replaced by a rename, which asks the directory, not the file.
        PermissionFault{"ReadOnlySummaryIsReplaced", false, Target::summaryFile, perms::owner_read, 0,
                        "-> boards=4, avg=16.3125, sd=7.93996", true, "4"}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

using Tree = std::map<std::string, std::string>;

struct UnreadableName {
  const char* label;
  bool withBackup;
  std::string unreadable;  // below the scratch directory: "merge/3_045012.mc"
  Tree mergeBefore;        // the unreadable file among them, or in backupBefore
  Tree backupBefore;
  std::string stepLines;  // of 3_045012.mc, after its identity line
  std::string rebuildOfRun45;
  int exitStatus;
  std::string reportLines;
  Tree mergeAfter;  // the unreadable file left out: it is not read back
  Tree backupAfter;
};

class UnreadableNameTest : public UnprivilegedRunTest, public ::testing::WithParamInterface<UnreadableName> {};

// A name the tool may not read holds, for all it can tell, other data: the
// arriving file takes a raised name or finds its bytes under one, and the
// files after it are merged as usual.
TEST_P(UnreadableNameTest, HoldsOtherDataAndTheRunGoesOn) {
  using namespace lines;
  const UnreadableName& name = GetParam();
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  writeFile(in() / "4_046012.mc", boards::tenAndTwelve);
  if (name.withBackup) stdfs::create_directories(backup());
  for (const auto& [file, content] : name.mergeBefore) writeFile(merge() / file, content);
  for (const auto& [file, content] : name.backupBefore) writeFile(backup() / file, content);
  handOver();
  stdfs::permissions(root() / name.unreadable, perms::none);
  ToolOptions asNobody;
  asNobody.runAs = unprivilegedUser();

  const ToolRun result = run(standardArguments(name.withBackup), asNobody);

  EXPECT_EQ(result.exitStatus, name.exitStatus);
  const std::string laterFile = found("4_046012.mc") + identity("kiln=4, run=46, pkg=12") +
                                (name.withBackup ? backingUp("4_046012.mc") : "") +
                                moving("4_046012.mc", "4_046012.mc") + scheduling("4_046000.mc");
  EXPECT_EQ(result.output, startOfRun(name.withBackup) + found("3_045012.mc") +
                               identity("kiln=3, run=45, pkg=12") + name.stepLines + laterFile + removalPhase +
                               (name.stepLines.find("already holds") != std::string::npos
                                    ? removing("3_045012.mc")
                                    : "") +
                               rebuildPhase + rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                               name.rebuildOfRun45 + rebuilding("kiln=4, run=46, pkg=0", "4_046000.mc") +
                               reading("kiln=4, run=46, pkg=12", "4_046012.mc", 2) +
                               boardTotals(boards::resultOfTwo) + name.reportLines);
  stdfs::permissions(root() / name.unreadable, perms::owner_read);
  Tree mergeAfter = name.mergeAfter;
  mergeAfter.merge(Tree(name.mergeBefore));
  mergeAfter["4_046012.mc"] = boards::tenAndTwelve;
  mergeAfter["4_046000.mc"] = boards::summaryOfTwo;
  EXPECT_EQ(readTree(merge()), mergeAfter);
  EXPECT_EQ(readTree(in()), Tree{});
  if (name.withBackup) {
    Tree backupAfter = name.backupAfter;
    backupAfter.merge(Tree(name.backupBefore));
    backupAfter["4_046012.mc"] = boards::tenAndTwelve;
    EXPECT_EQ(readTree(backup()), backupAfter);
  }
}

const std::string olderData = "older data\n12.5\n";
// The rebuild of kiln 3, run 45 meets the unreadable file among its data and keeps the summary pending.
const std::string rebuildStopsAtTheUnreadableFile =
    "-> found kiln=3, run=45, pkg=12 (3_045012.mc)\n" +
    lines::errorLine(lines::fileSystemError("read", std::errc::permission_denied, {lines::mergePath("3_045012.mc")})) +
    lines::keepingStale("3_045000.mc");

INSTANTIATE_TEST_SUITE_P(
    AsAnUnprivilegedUser, UnreadableNameTest,
    ::testing::Values(
        UnreadableName{"ArrivalsNameInMergeTakesARaisedName",
                       false,
                       "merge/3_045012.mc",
                       {{"3_045012.mc", olderData}},
                       {},
                       lines::raising("3_045012.mc", "3_045212.mc") + lines::moving("3_045012.mc", "3_045212.mc") +
                           lines::scheduling("3_045000.mc"),
                       rebuildStopsAtTheUnreadableFile,
                       2,
                       ToolTest::report(2, 0, 2, 1, 2, 2),
                       {{"3_045212.mc", boards::tenAndTwelve}, {".mcmerge-pending", "3_045000.mc\n"}},
                       {}},
        UnreadableName{"RaisedNameWithTheSameBytesMakesItMerged",
                       false,
                       "merge/3_045012.mc",
                       {{"3_045012.mc", olderData}, {"3_045212.mc", boards::tenAndTwelve}},
                       {},
                       lines::alreadyMerged("3_045212.mc", "3_045012.mc") + lines::scheduling("3_045000.mc"),
                       rebuildStopsAtTheUnreadableFile,
                       2,
                       ToolTest::report(2, 0, 1, 0, 2, 2),
                       {{".mcmerge-pending", "3_045000.mc\n"}},
                       {}},
        UnreadableName{"BackupNameTakesARaisedName",
                       true,
                       "backup/3_045012.mc",
                       {},
                       {{"3_045012.mc", olderData}},
                       lines::backingUp("3_045012.mc") +
                           "-> WARNING: backup " + lines::backupPath("3_045012.mc") +
                           " holds other data, so backing up as 3_045212.mc\n" +
                           lines::moving("3_045012.mc", "3_045012.mc") + lines::scheduling("3_045000.mc"),
                       lines::reading("kiln=3, run=45, pkg=12", "3_045012.mc", 2) +
                           lines::boardTotals(boards::resultOfTwo),
                       0,
                       ToolTest::report(2, 2, 2, 0, 2, 4),
                       {{"3_045012.mc", boards::tenAndTwelve}, {"3_045000.mc", boards::summaryOfTwo}},
                       {{"3_045212.mc", boards::tenAndTwelve}}}),
    caseName<UnreadableName>);

}  // namespace
}  // namespace mcmerge::test
