/*
 * Runs the tool on a small scratch tree twice, first with "--dry-run" and then without it, and
 * holds the two outputs and exit statuses against each other. The first suite also spells out the
 * whole expected dry-run text for each tree, while the second takes write access away from one
 * directory and checks the line on which both runs stop. Both suites photograph the tree before
 * and after the dry run, and the real run comes last because it works on the same tree and would
 * spoil that comparison. A final test covers an option that a dry run refuses.
 */
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board_files.h"
#include "merge_lines.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;
using Tree = std::map<std::string, std::string>;
using namespace lines;

// Used both to build expected text and to strip real output, so it must match the tool's wording
// byte for byte. The leading space belongs to it: without that, stripping would leave a trailing
// space on each changed line.
const std::string mark = " (dry run: not done)";
// Carries its own newline, so erasing it takes out the whole line. It quotes the mark, but with
// quotation marks around it, so a search for the mark followed by a newline does not hit this
// line.
const std::string dryRunLine = "Dry run: nothing is changed; each change a run would make ends in \"(dry run: not done)\"\n";

/// A line (or lines) as a dry run prints a change it does not make: the mark
/// at the end of the last line.
std::string notDone(std::string text) {
  // Goes in just before the final newline: "a\n" has size 2, so the mark lands at index 1 and the
  // result is "a (dry run: not done)\n". The text must end in a newline and must not be empty, as
  // size() - 1 would wrap around and insert would throw.
  text.insert(text.size() - 1, mark);
  return text;
}

/// A dry run's output as the real run would print it: without the dry run's
/// line and without the marks.
std::string asARunWouldSayIt(std::string output) {
  // Output without this line is left as it is. The check for npos is needed because erase throws
  // when its position lies beyond the end.
  if (const std::size_t at = output.find(dryRunLine); at != std::string::npos) output.erase(at, dryRunLine.size());
  // Only a mark at the end of a line is removed; one printed in mid-line stays and makes the
  // comparison with the real run fail. The search goes on from the place of the last erasure,
  // where the line's newline now stands, and each erasure shortens the text, so the loop ends.
  for (std::size_t at = output.find(mark + "\n"); at != std::string::npos; at = output.find(mark + "\n", at))
    output.erase(at, mark.size());
  return output;
}

/// Everything below a directory and the directory itself, as far as a change
/// could show: each entry's kind, permissions, last-write time in the file
/// system's own resolution, and a file's bytes. A directory's time changes
/// with every name made or removed in it, so a temporary file or a lock file
/// made and removed again shows too.
std::map<std::string, std::string> snapshot(const stdfs::path& root) {
  // Sorted by path, so two snapshots compare equal whatever order the directory iteration yields
  // its entries in.
  std::map<std::string, std::string> entries;
  const auto describe = [&](const stdfs::path& path) {
    // Asks about the entry itself, so a symbolic link would be listed as a link and not as the
    // thing it points to.
    const stdfs::file_status status = stdfs::symlink_status(path);
    // Type, permission bits and time go in as plain decimal numbers: mode 0500, for instance,
    // shows as 320. The tick count has no fixed starting point in the standard, so it is good only
    // for comparison with another snapshot.
    std::string text = std::to_string(static_cast<int>(status.type())) + " " +
                       std::to_string(static_cast<unsigned>(status.permissions())) + " " +
                       std::to_string(stdfs::last_write_time(path).time_since_epoch().count());
    // Only regular files have bytes to read. Reading them does not alter the last-write time, so
    // taking a snapshot does not disturb the next one.
    if (status.type() == stdfs::file_type::regular) text += " " + readFile(path);
    // Taken relative to the parent, so the root appears under its own name: with a root of /tmp/x,
    // the entries are "x", "x/in" and so on.
    entries[stdfs::relative(path, root.parent_path()).generic_string()] = text;
  };
  // The recursive iteration below does not yield its starting directory. Without this call, a name
  // made and removed directly under the root would go unnoticed.
  describe(root);
  for (const stdfs::directory_entry& entry : stdfs::recursive_directory_iterator(root)) describe(entry.path());
  return entries;
}

// "none" passes no third directory to the tool. "missing" does pass one but does not create it, so
// the dry run has to announce its creation.
enum class BackupDirectory { none, existing, missing };

// One tree and what the tool must say about it. The cases fill this in by position, so a new field
// belongs at the end, with a default, or every case has to be changed.
struct DryRunCase {
  const char* label;
  Tree inBefore;
  Tree mergeBefore;
  BackupDirectory backup = BackupDirectory::none;
  bool mergeMissing = false;
  // Given to both runs, ahead of the directories, so that an option such as "--settle=3600" steers
  // the prediction and the run alike.
  std::vector<std::string> options;
  std::string unreadableInput;  // made unreadable and the tools run as "nobody"
  std::string body;             // from the first file's block up to the report
  std::string report;
  // Expected of both runs. The cases in which a file is left behind by an error set it to 2; the
  // others keep 0.
  int exitStatus = 0;
};

class DryRunTest : public ToolTest, public ::testing::WithParamInterface<DryRunCase> {
 protected:
  /// The start of a dry run's output, up to and including the "Reading from" line.
  std::string startOfDryRun(const DryRunCase& dryRun) const {
    // The lines for one directory. Creation is the only change among them, so it alone is marked;
    // a dry run still prints the "using path" line for a directory that is not there.
    const auto directory = [](const std::string& name, bool missing) {
      return "-> validating directory \"<tmp>/" + name + "\"\n" +
             (missing ? notDone("-> attempting to create new directory \"<tmp>/" + name + "\"\n") : "") +
             "-> using path \"<tmp>/" + name + "\"\n";
    };
    const bool withBackup = dryRun.backup != BackupDirectory::none;
    // The backup line is printed even without a backup directory and then ends after its tab. The
    // explicit std::string is needed because two character pointers cannot be joined with +.
    std::string text =
        "Veldor Moisture Meter Merge\nBuilt <build time>.\n\n"
        "- input directory:\t<tmp>/in\n"
        "- output directory:\t<tmp>/merge\n"
        "- backup directory:\t" +
        std::string(withBackup ? "<tmp>/backup" : "") + "\n\n" + directory("in", false) +
        directory("merge", dryRun.mergeMissing);
    if (withBackup) text += directory("backup", dryRun.backup == BackupDirectory::missing);
    // The dry run's own line stands after the directory checks and before "Reading from", so the
    // marks on created directories come ahead of the line that explains them.
    return text + "\n" + dryRunLine + "Reading from \"<tmp>/in\" and merging into \"<tmp>/merge\"...\n";
  }
};

// A dry run reaches every decision a run would, prints the run's own lines with
// each change marked as not done, ends with the status the run would, and
// leaves every directory exactly as it was, down to the last-write times. The
// run that follows on the same tree then prints the same lines, unmarked.
TEST_P(DryRunTest, PrintsWhatARunWouldDoAndChangesNothing) {
  const DryRunCase& dryRun = GetParam();
  // Only the case with an unreadable file needs a second account, since root reads a file whatever
  // its permissions say; the other cases run anywhere.
  if (!dryRun.unreadableInput.empty()) MCMERGE_SKIP_WITHOUT_UNPRIVILEGED_USER();
  for (const auto& [name, content] : dryRun.inBefore) writeFile(in() / name, content);
  for (const auto& [name, content] : dryRun.mergeBefore) writeFile(merge() / name, content);
  // This removes an empty directory only and throws on a full one, so a case that sets
  // mergeMissing must leave mergeBefore empty.
  if (dryRun.mergeMissing) stdfs::remove(merge());
  if (dryRun.backup == BackupDirectory::existing) stdfs::create_directories(backup());
  ToolOptions options;
  if (!dryRun.unreadableInput.empty()) {
    // Mode 0755 lets the other account enter the scratch directory and reach the trees below it.
    stdfs::permissions(root(), stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec |
                                   stdfs::perms::others_read | stdfs::perms::others_exec);
    giveTreeTo(root(), unprivilegedUser());
    // The other account owns the file by now, but with no permission bits left even its owner is
    // refused when opening it.
    stdfs::permissions(in() / dryRun.unreadableInput, stdfs::perms::none);
    options.runAs = unprivilegedUser();
  }
  std::vector<std::string> arguments = dryRun.options;
  for (const std::string& directory : standardArguments(dryRun.backup != BackupDirectory::none))
    arguments.push_back(directory);
  // The two argument lists differ in nothing but "--dry-run", so a difference between the outputs
  // can only come from the dry run itself.
  std::vector<std::string> dryArguments = arguments;
  dryArguments.insert(dryArguments.begin(), "--dry-run");
  // Must follow all preparation, changes of owner and permissions included: the snapshot records
  // permissions and times, and anything altered later would be blamed on the dry run.
  const std::map<std::string, std::string> before = snapshot(root());

  const ToolRun dry = run(dryArguments, options);

  EXPECT_EQ(dry.output, startOfDryRun(dryRun) + dryRun.body + dryRun.report);
  EXPECT_EQ(dry.exitStatus, dryRun.exitStatus);
  // Has to be checked before the real run, which changes this same tree.
  EXPECT_EQ(snapshot(root()), before);

  const ToolRun real = run(arguments, options);

  EXPECT_EQ(real.output, asARunWouldSayIt(dry.output));
  EXPECT_EQ(real.exitStatus, dry.exitStatus);
  // Guards the check above: if snapshot() were blind to changes, the earlier equality would prove
  // nothing. It must hold even for cases that merge no file, such as the one left in the input by
  // settling.
  EXPECT_NE(snapshot(root()), before) << "the run that follows changes what the dry run left";
}

// Holds no values, so reading it counts 0. Its bytes differ from the arriving data, which makes a
// shared name a conflict to be raised and not a file already merged.
const std::string olderPackage = boards::headerOnly("an older package under this name");

// The merge directory never receives what a dry run only predicts, so the tool must remember it.
// In TwoFilesRaiseOntoEachOther, 2_002001 is raised by 200 to 2_002201; that name is then taken in
// prediction only, yet the arriving 2_002201 must move on to 2_002401. In
// AlreadyMergedBeforeAndByAnEarlierFile, 3_003202 counts as merged because of a move that was
// merely announced. The report has to agree with the body: report(1, 3, 2, 0, 2, 4) goes with one
// rebuild, three backups, two moves, no raise, two packages read and 2 + 2 values.
INSTANTIATE_TEST_SUITE_P(
    Trees, DryRunTest,
    ::testing::Values(
        // Moves, backups, a summary sent along, a name that is no data file's.
        DryRunCase{"MovesBackupsAndASummarySentAlong",
                   {{"1_001000.mc", "a summary sent along\r\n"},
                    {"1_001001.mc", boards::tenAndTwelve},
                    {"1_001002.mc", boards::tenAndTwelveAgain},
                    {"notes.txt", "not data\n"}},
                   {},
                   BackupDirectory::existing,
                   false,
                   {},
                   "",
                   found("1_001000.mc") + identity(identityOf("1_001000.mc")) + notDone(backingUp("1_001000.mc")) +
                       scheduling("1_001000.mc") + found("1_001001.mc") + identity(identityOf("1_001001.mc")) +
                       notDone(backingUp("1_001001.mc")) + notDone(moving("1_001001.mc", "1_001001.mc")) +
                       scheduling("1_001000.mc") + found("1_001002.mc") + identity(identityOf("1_001002.mc")) +
                       notDone(backingUp("1_001002.mc")) + notDone(moving("1_001002.mc", "1_001002.mc")) +
                       scheduling("1_001000.mc") + found("notes.txt") + skipping("\"notes.txt\"") + removalPhase +
                       notDone(removing("1_001000.mc")) + rebuildPhase +
                       notDone(rebuilding(identityOf("1_001000.mc"), "1_001000.mc")) +
                       reading(identityOf("1_001001.mc"), "1_001001.mc", 2) +
                       reading(identityOf("1_001002.mc"), "1_001002.mc", 2) + boardTotals(boards::resultOfFour),
                   ToolTest::report(1, 3, 2, 0, 2, 4)},
        // The second file's own name is the raised name the first would take.
        DryRunCase{"TwoFilesRaiseOntoEachOther",
                   {{"2_002001.mc", boards::tenAndTwelve}, {"2_002201.mc", boards::tenAndTwelveAgain}},
                   {{"2_002001.mc", olderPackage}},
                   BackupDirectory::none,
                   false,
                   {},
                   "",
                   found("2_002001.mc") + identity(identityOf("2_002001.mc")) + raising("2_002001.mc", "2_002201.mc") +
                       notDone(moving("2_002001.mc", "2_002201.mc")) + scheduling("2_002000.mc") +
                       found("2_002201.mc") + identity(identityOf("2_002201.mc")) +
                       raising("2_002201.mc", "2_002401.mc") + notDone(moving("2_002201.mc", "2_002401.mc")) +
                       scheduling("2_002000.mc") + removalPhase + rebuildPhase +
                       notDone(rebuilding(identityOf("2_002000.mc"), "2_002000.mc")) +
                       reading(identityOf("2_002001.mc"), "2_002001.mc", 0) +
                       reading(identityOf("2_002201.mc"), "2_002201.mc", 2) +
                       reading(identityOf("2_002401.mc"), "2_002401.mc", 2) + boardTotals(boards::resultOfFour),
                   ToolTest::report(1, 0, 2, 2, 3, 4)},
        // Data merged before, and data that an earlier file of this run would merge.
        DryRunCase{"AlreadyMergedBeforeAndByAnEarlierFile",
                   {{"3_003001.mc", boards::tenAndTwelve},
                    {"3_003002.mc", boards::tenAndTwelveAgain},
                    {"3_003202.mc", boards::tenAndTwelveAgain}},
                   {{"3_003001.mc", boards::tenAndTwelve}, {"3_003002.mc", olderPackage}},
                   BackupDirectory::none,
                   false,
                   {},
                   "",
                   found("3_003001.mc") + identity(identityOf("3_003001.mc")) +
                       alreadyMerged("3_003001.mc", "3_003001.mc") + scheduling("3_003000.mc") +
                       found("3_003002.mc") + identity(identityOf("3_003002.mc")) +
                       raising("3_003002.mc", "3_003202.mc") + notDone(moving("3_003002.mc", "3_003202.mc")) +
                       scheduling("3_003000.mc") + found("3_003202.mc") + identity(identityOf("3_003202.mc")) +
                       alreadyMerged("3_003202.mc", "3_003202.mc") + scheduling("3_003000.mc") + removalPhase +
                       notDone(removing("3_003001.mc")) + notDone(removing("3_003202.mc")) + rebuildPhase +
                       notDone(rebuilding(identityOf("3_003000.mc"), "3_003000.mc")) +
                       reading(identityOf("3_003001.mc"), "3_003001.mc", 2) +
                       reading(identityOf("3_003002.mc"), "3_003002.mc", 0) +
                       reading(identityOf("3_003202.mc"), "3_003202.mc", 2) + boardTotals(boards::resultOfFour),
                   ToolTest::report(1, 0, 1, 1, 3, 4)},
        DryRunCase{"FileLeftInTheInputBySettling",
                   {{"4_004001.mc", boards::tenAndTwelve}},
                   {},
                   BackupDirectory::none,
                   false,
                   {"--settle=3600"},
                   "",
                   found("4_004001.mc") + identity(identityOf("4_004001.mc")) + "-> " + inPath("4_004001.mc") +
                       " was last written less than 3600 seconds ago, so leaving it in the input directory for the "
                       "next run\n" +
                       removalPhase + rebuildPhase,
                   ToolTest::report(0, 0, 0, 0, 0, 0)},
        DryRunCase{"FileItCannotRead",
                   {{"5_005001.mc", boards::tenAndTwelve}, {"5_005002.mc", boards::tenAndTwelve}},
                   {},
                   BackupDirectory::none,
                   false,
                   {},
                   "5_005001.mc",
                   found("5_005001.mc") + identity(identityOf("5_005001.mc")) +
                       leftByError(fileSystemError("open", std::errc::permission_denied, {inPath("5_005001.mc")}),
                                   "5_005001.mc") +
                       found("5_005002.mc") + identity(identityOf("5_005002.mc")) +
                       notDone(moving("5_005002.mc", "5_005002.mc")) + scheduling("5_005000.mc") + removalPhase +
                       rebuildPhase + notDone(rebuilding(identityOf("5_005000.mc"), "5_005000.mc")) +
                       reading(identityOf("5_005002.mc"), "5_005002.mc", 2) + boardTotals(boards::resultOfTwo),
                   ToolTest::report(1, 0, 1, 0, 1, 2, 1),
                   2},
        DryRunCase{"RaiseCycleFull",
                   {{"6_006001.mc", boards::tenAndTwelve}},
                   {{"6_006001.mc", boards::headerOnly("1")},
                    {"6_006201.mc", boards::headerOnly("2")},
                    {"6_006401.mc", boards::headerOnly("3")},
                    {"6_006601.mc", boards::headerOnly("4")},
                    {"6_006801.mc", boards::headerOnly("5")}},
                   BackupDirectory::none,
                   false,
                   {},
                   "",
                   found("6_006001.mc") + identity(identityOf("6_006001.mc")) +
                       leftWithEveryNameTaken(fileSystemError("rename", std::errc::file_exists,
                                                              {inPath("6_006001.mc"), mergePath("6_006001.mc")}),
                                              "6_006001.mc", "001, 201, 401, 601, 801") +
                       removalPhase + rebuildPhase,
                   ToolTest::report(0, 0, 0, 0, 0, 0, 1),
                   2},
        // The first run on a new installation: neither directory is there yet.
        DryRunCase{"DirectoriesARunWouldCreate",
                   {{"7_007001.mc", boards::tenAndTwelve}},
                   {},
                   BackupDirectory::missing,
                   true,
                   {},
                   "",
                   found("7_007001.mc") + identity(identityOf("7_007001.mc")) + notDone(backingUp("7_007001.mc")) +
                       notDone(moving("7_007001.mc", "7_007001.mc")) + scheduling("7_007000.mc") + removalPhase +
                       rebuildPhase + notDone(rebuilding(identityOf("7_007000.mc"), "7_007000.mc")) +
                       reading(identityOf("7_007001.mc"), "7_007001.mc", 2) + boardTotals(boards::resultOfTwo),
                   ToolTest::report(1, 1, 1, 0, 1, 2)},
        // A new backup directory that would get no backup would go again at the end.
        DryRunCase{"BackupDirectoryWithNothingToBackUp",
                   {{"9_009001.mc", boards::tenAndTwelve}},
                   {},
                   BackupDirectory::missing,
                   false,
                   {"--settle=3600"},
                   "",
                   found("9_009001.mc") + identity(identityOf("9_009001.mc")) + "-> " + inPath("9_009001.mc") +
                       " was last written less than 3600 seconds ago, so leaving it in the input directory for the "
                       "next run\n" +
                       removalPhase + rebuildPhase + "\n" +
                       notDone("-> removing empty backup directory \"<tmp>/backup\"\n"),
                   ToolTest::report(0, 0, 0, 0, 0, 0)},
        // An interrupted run's copies: one whose data stands in the input, one that may be the only copy.
        DryRunCase{"TemporaryFilesOfAnInterruptedRun",
                   {{"8_008001.mc", boards::tenAndTwelve}},
                   {{".mcmerge-1-1-8_008001.mc.tmp", boards::tenAndTwelve},
                    {".mcmerge-1-2-8_008002.mc.tmp", boards::tenAndTwelveAgain}},
                   BackupDirectory::none,
                   false,
                   {},
                   "",
                   "\n" + notDone("-> removing temporary file " + mergePath(".mcmerge-1-1-8_008001.mc.tmp") +
                                  " left by an interrupted run\n") +
                       notDone("-> putting temporary file " + mergePath(".mcmerge-1-2-8_008002.mc.tmp") +
                               " left by an interrupted run in place as " + mergePath("8_008002.mc") +
                               ": no other copy of its data is known\n") +
                       scheduling("8_008000.mc") + found("8_008001.mc") + identity(identityOf("8_008001.mc")) +
                       notDone(moving("8_008001.mc", "8_008001.mc")) + scheduling("8_008000.mc") + removalPhase +
                       rebuildPhase + notDone(rebuilding(identityOf("8_008000.mc"), "8_008000.mc")) +
                       reading(identityOf("8_008001.mc"), "8_008001.mc", 2) +
                       reading(identityOf("8_008002.mc"), "8_008002.mc", 2) + boardTotals(boards::resultOfFour),
                   ToolTest::report(1, 0, 1, 0, 2, 4)}),
    caseName<DryRunCase>);

// One directory that the account may not write to, and the error that ends both runs because of
// it.
struct UnwritableCase {
  const char* label;
  const char* readOnly;  // below the scratch directory
  // Decides how far the run gets in a read-only merge directory. A lock file already there can be
  // opened, so the failure comes later, at ".mcmerge-pending"; without one, creating the lock file
  // is what fails.
  bool withLockFile;
  // Must be the very last line of the output, which shows that nothing more was attempted after
  // the error.
  std::string errorLine;
};

class UnwritableDestinationTest : public ToolTest, public ::testing::WithParamInterface<UnwritableCase> {};

// Trying a service account before it goes live: where the account may not
// write, the dry run stops with the run's own error line and status, and
// creates nothing on the way.
TEST_P(UnwritableDestinationTest, StopsWhereTheRunWould) {
  MCMERGE_SKIP_WITHOUT_UNPRIVILEGED_USER();
  const UnwritableCase& unwritable = GetParam();
  // One arrival is enough to reach both the backup copy and the move, the two steps at which the
  // later cases fail.
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  stdfs::create_directories(backup());
  // Written before the tree is handed over, so that it belongs to the account that has to open it.
  if (unwritable.withLockFile) writeFile(merge() / ".mcmerge-lock", "");
  stdfs::permissions(root(), stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec |
                                 stdfs::perms::others_read | stdfs::perms::others_exec);
  giveTreeTo(root(), unprivilegedUser());
  // The owner may still list and enter the directory but can no longer create, rename or remove
  // names in it. Files already inside keep their own permissions and stay writable.
  stdfs::permissions(root() / unwritable.readOnly, stdfs::perms::owner_read | stdfs::perms::owner_exec);
  ToolOptions asNobody;
  asNobody.runAs = unprivilegedUser();
  std::vector<std::string> arguments = standardArguments(true);
  std::vector<std::string> dryArguments = arguments;
  dryArguments.insert(dryArguments.begin(), "--dry-run");
  const std::map<std::string, std::string> before = snapshot(root());

  const ToolRun dry = run(dryArguments, asNobody);

  EXPECT_EQ(dry.exitStatus, 2);
  // Only the ending is spelled out here; the lines before it are checked by the comparison with
  // the real run below.
  EXPECT_TRUE(dry.output.ends_with(unwritable.errorLine)) << dry.output;
  EXPECT_EQ(snapshot(root()), before);

  const ToolRun real = run(arguments, asNobody);

  // Both runs start from the same tree, as the snapshot above has just confirmed. Changes
  // announced before the stop, such as the backup in the InputDirectory case, are marked in the
  // dry run and carried out in this one.
  EXPECT_EQ(real.output, asARunWouldSayIt(dry.output));
  EXPECT_EQ(real.exitStatus, 2);
}

// The cases follow the order in which a run touches its directories: the lock file, the pending
// file, the backup copy, then the move. The InputDirectory case fails last, with its backup
// already made, because a rename also takes a name out of the source directory and so needs write
// access there.
INSTANTIATE_TEST_SUITE_P(
    AsAnUnprivilegedUser, UnwritableDestinationTest,
    ::testing::Values(
        UnwritableCase{"MergeDirectoryBeforeItsFirstRun", "merge", false,
                       errorLine(fileSystemError("open", std::errc::permission_denied, {mergePath(".mcmerge-lock")}))},
        UnwritableCase{"MergeDirectoryWithItsLockFile", "merge", true,
                       errorLine(fileSystemError("open", std::errc::permission_denied,
                                                 {mergePath(".mcmerge-pending")}))},
        UnwritableCase{"BackupDirectory", "backup", false,
                       errorLine(fileSystemError("copy_file", std::errc::permission_denied,
                                                 {inPath("3_045012.mc"), backupPath("3_045012.mc")}))},
        UnwritableCase{"InputDirectory", "in", false,
                       errorLine(fileSystemError("rename", std::errc::permission_denied,
                                                 {inPath("3_045012.mc"), mergePath("3_045012.mc")}))}),
    caseName<UnwritableCase>);

// Uses the short "-n", so it also shows that this form is treated as "--dry-run". Both directories
// are valid, which leaves the status file as the reason for the refusal.
TEST_F(ToolTest, ADryRunWritesNoStatusFile) {
  const ToolRun result = run({"-n", "--status-file=" + fs::narrow(root() / "status.json"), fs::narrow(in()),
                              fs::narrow(merge())});
  // Status 1 marks a refused command line, unlike the 2 that the tests above expect when work on
  // the files fails.
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(result.output.ends_with(
      "Cannot write a status file in a dry run: leave out --status-file with --dry-run\n"))
      << result.output;
  EXPECT_FALSE(stdfs::exists(root() / "status.json"));
}

}  // namespace
}  // namespace mcmerge::test
