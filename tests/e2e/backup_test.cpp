/*
 * Checks how an arriving file is backed up when the backup directory may already hold files. Each
 * case fills that directory, runs the tool once with backups on, and compares the log, the input
 * and the backup directory. The names 012, 212, 412, 612 and 812 are the candidates: a free one
 * takes the copy, one with the same data makes a copy needless, and when all hold other data the
 * file stays in the input.
 */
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

// One state of the backup directory and its expected outcome.
struct BackupCase {
  const char* label;
  Tree backupBefore;  // what the backup directory holds when the file arrives
  std::string lines;  // after the "-> backup" line
  Tree backupAfter;
  // Expected as the second figure of the report; 0 when an equal backup is found, since nothing is
  // copied then.
  unsigned copies;
  // Also picks the branch of the test: 0 means the file is merged and its summary rebuilt,
  // anything else that it stays in the input.
  int exitStatus;
};

// A backup is never replaced, whatever its age: a meter that reuses a package
// number after a reset sends other data under an old name, and the backup of
// the old package may be the only copy of it besides the merge directory's.
// The backup count counts copies made, and the log says which was made.
class BackupTest : public ToolTest, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(BackupTest, NeverReplacesABackupAndSaysWhatItDid) {
  const BackupCase& backupCase = GetParam();
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  std::filesystem::create_directories(backup());
  for (const auto& [name, content] : backupCase.backupBefore) writeFile(backup() / name, content);

  const ToolRun result = run(standardArguments(true));

  EXPECT_EQ(result.exitStatus, backupCase.exitStatus);
  const std::string step = found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") + backingUp("3_045012.mc") +
                           backupCase.lines;
  // Data found already backed up counts as success, so the file is moved even with 0 copies.
  if (backupCase.exitStatus == 0) {
    EXPECT_EQ(result.output, startOfRun(true) + step + moving("3_045012.mc", "3_045012.mc") +
                                 scheduling("3_045000.mc") + removalPhase + rebuildPhase +
                                 rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                                 reading("kiln=3, run=45, pkg=12", "3_045012.mc", 2) +
                                 boardTotals(boards::resultOfTwo) + report(1, backupCase.copies, 1, 0, 1, 2));
    EXPECT_EQ(readTree(in()), Tree{});
  } else {
    // Without a backup the file is not moved, so no summary is scheduled, and the last figure of
    // the report counts the one file left.
    EXPECT_EQ(result.output, startOfRun(true) + step + removalPhase + rebuildPhase + report(0, 0, 0, 0, 0, 0, 1));
    EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", boards::tenAndTwelve}}));
  }
  // Comparing the whole directory shows both that earlier backups kept their content and that no
  // extra copy was made.
  EXPECT_EQ(readTree(backup()), backupCase.backupAfter);
}

// The error names the plain backup name, 3_045012.mc, although five names are listed as taken.
const std::string allTaken = fileSystemError("copy_file", std::errc::file_exists,
                                             {inPath("3_045012.mc"), backupPath("3_045012.mc")});

// The digit appended in the last case makes the five backups differ from one another as well as
// from the arriving file, so a mix-up between them would show. Raising 812 by another 200 would
// give 1012, too long for the three digits a package has in the name.
INSTANTIATE_TEST_SUITE_P(
    Backups, BackupTest,
    ::testing::Values(
        BackupCase{"FreeName", {}, "", {{"3_045012.mc", boards::tenAndTwelve}}, 1, 0},
        BackupCase{"SameDataAlreadyThere",
                   {{"3_045012.mc", boards::tenAndTwelve}},
                   "-> " + backupPath("3_045012.mc") + " already holds the same data\n",
                   {{"3_045012.mc", boards::tenAndTwelve}},
                   0,
                   0},
        BackupCase{"OtherDataUnderTheName",
                   {{"3_045012.mc", boards::earlierPackage}},
                   "-> WARNING: backup " + backupPath("3_045012.mc") + " holds other data, so backing up as 3_045212.mc\n",
                   {{"3_045012.mc", boards::earlierPackage}, {"3_045212.mc", boards::tenAndTwelve}},
                   1,
                   0},
        BackupCase{"SameDataUnderARaisedName",
                   {{"3_045012.mc", boards::earlierPackage}, {"3_045212.mc", boards::tenAndTwelve}},
                   "-> WARNING: backup " + backupPath("3_045012.mc") +
                       " holds other data, so backing up as 3_045212.mc\n-> " + backupPath("3_045212.mc") +
                       " already holds the same data\n",
                   {{"3_045012.mc", boards::earlierPackage}, {"3_045212.mc", boards::tenAndTwelve}},
                   0,
                   0},
        BackupCase{"EveryNameHoldsOtherData",
                   {{"3_045012.mc", boards::earlierPackage + "0"},
                    {"3_045212.mc", boards::earlierPackage + "2"},
                    {"3_045412.mc", boards::earlierPackage + "4"},
                    {"3_045612.mc", boards::earlierPackage + "6"},
                    {"3_045812.mc", boards::earlierPackage + "8"}},
                   leftWithEveryNameTaken(allTaken, "3_045012.mc", "012, 212, 412, 612, 812"),
                   {{"3_045012.mc", boards::earlierPackage + "0"},
                    {"3_045212.mc", boards::earlierPackage + "2"},
                    {"3_045412.mc", boards::earlierPackage + "4"},
                    {"3_045612.mc", boards::earlierPackage + "6"},
                    {"3_045812.mc", boards::earlierPackage + "8"}},
                   0,
                   2}),
    caseName<BackupCase>);

}  // namespace
}  // namespace mcmerge::test
