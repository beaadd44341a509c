/*
 * Checks what happens to a backup of the same name but other content, depending on its age against
 * the arriving file. Each case sets both modification times by hand and runs the tool once with
 * backups on. An older backup is expected to be overwritten, a newer or equally old one to be
 * kept, and the file to be merged either way.
 */
#include <chrono>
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

struct BackupCase {
  const char* label;
  int backupNewerBySeconds;  // negative: the existing backup is older than the arriving file
  bool backupKept;
};

class BackupUpdateTest : public ToolTest, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(BackupUpdateTest, ExistingBackupIsReplacedOnlyWhenOlderAndAlwaysCounted) {
  const BackupCase& backupCase = GetParam();
  const std::string earlierBackup = "an earlier backup of this package\n";
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  writeFile(backup() / "3_045012.mc", earlierBackup);
  // Two hours back leaves room for a backup 100 seconds newer that still lies in the past.
  std::filesystem::last_write_time(in() / "3_045012.mc",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  // Read back rather than computed, because a file system may store times more coarsely than the
  // clock gives them.
  const auto arrivedTime = std::filesystem::last_write_time(in() / "3_045012.mc");
  std::filesystem::last_write_time(backup() / "3_045012.mc",
                                   arrivedTime + std::chrono::seconds(backupCase.backupNewerBySeconds));
  const auto backupTimeBefore = std::filesystem::last_write_time(backup() / "3_045012.mc");

  const ToolRun result = run(standardArguments(true));

  EXPECT_EQ(result.exitStatus, 0);
  // One log serves all three cases: the report expects 1 backup even where the existing one is
  // kept.
  EXPECT_EQ(result.output, startOfRun(true) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                               backingUp("3_045012.mc") + moving("3_045012.mc", "3_045012.mc") +
                               scheduling("3_045000.mc") + removalPhase + rebuildPhase +
                               rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                               reading("kiln=3, run=45, pkg=12", "3_045012.mc", 2) +
                               boardTotals(boards::resultOfTwo) + report(1, 1, 1, 0, 1, 2));
  EXPECT_EQ(readTree(backup()),
            (Tree{{"3_045012.mc", backupCase.backupKept ? earlierBackup : boards::tenAndTwelve}}));
  // An overwritten backup is expected to carry the arriving file's time, not the time of copying.
  // In the equally old case both times are the same, so only the content check above tells the two
  // outcomes apart.
  EXPECT_EQ(std::filesystem::last_write_time(backup() / "3_045012.mc"),
            backupCase.backupKept ? backupTimeBefore : arrivedTime);
  EXPECT_EQ(readTree(merge()),
            (Tree{{"3_045012.mc", boards::tenAndTwelve}, {"3_045000.mc", boards::summaryOfTwo}}));
  EXPECT_EQ(readTree(in()), Tree{});
}

INSTANTIATE_TEST_SUITE_P(
    UpdateRule, BackupUpdateTest,
    ::testing::Values(BackupCase{"NewerBackupKept", 100, true}, BackupCase{"EquallyOldBackupKept", 0, true},
                      BackupCase{"OlderBackupOverwritten", -100, false}),
    [](const ::testing::TestParamInfo<BackupCase>& testCase) { return std::string(testCase.param.label); });

}  // namespace
}  // namespace mcmerge::test
