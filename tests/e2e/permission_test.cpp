// Files and directories the tool may not read or write. Root ignores
// permissions, so the tool runs as the unprivileged user here.

#include <string>
#include <vector>

#include "data_ledger.h"
#include "fs/directory_lock.h"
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

class PermissionTest : public ToolTest, public ::testing::WithParamInterface<PermissionFault> {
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

}  // namespace
}  // namespace mcmerge::test
