/*
 * Runs the tool with input, output and backup directory arguments in many forms and compares the
 * exit status, the output and, in nearly all cases, the directory tree left behind. The expected
 * output is put together from small builders in the order in which the tool prints it: the
 * arguments as given, one validation block per directory, the "Reading from" line, then the phases
 * and the report. Validation goes input, output, backup and stops at the first refusal, so the
 * blocks before an error show how far the run came. Expected texts write the scratch directory as
 * `<tmp>`, while the arguments passed to the tool hold its real path. Tests that provoke a failing
 * system call need the fault-injected binary and a rule in `MCMERGE_FAULTS`.
 */
#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "merge_lines.h"
#include "time_stamp.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;

// The banner and the three argument lines with the texts as the tool shows them.
std::string argumentLines(const std::string& input, const std::string& output, const std::string& backup = "") {
  // The backup line is printed even when there is no backup; with the default empty text it ends
  // right after the tab.
  return "Veldor Moisture Meter Merge\nBuilt <build time>.\n\n- input directory:\t" + input +
         "\n- output directory:\t" + output + "\n- backup directory:\t" + backup + "\n\n";
}

// The block for a directory that exists already. `given` is the argument as the tool shows it,
// `canonical` what it resolves to: "./merge/" in the first line becomes "<tmp>/merge" in the
// second.
std::string validatedLines(const std::string& given, const std::string& canonical) {
  return "-> validating directory \"" + given + "\"\n-> using path \"" + canonical + "\"\n";
}

// The block for a missing output or backup directory: the attempt to create it stands between the
// two lines of `validatedLines`. An input directory never gets this block.
std::string createdLines(const std::string& given, const std::string& canonical) {
  return "-> validating directory \"" + given + "\"\n-> attempting to create new directory \"" + given +
         "\"\n-> using path \"" + canonical + "\"\n";
}

// Both texts are the canonical ones, whatever form the arguments had. This line appears once all
// directories have passed, so a refused argument ends the output before it.
std::string readingFromLine(const std::string& input, const std::string& output) {
  return "\nReading from \"" + input + "\" and merging into \"" + output + "\"...\n";
}

// What a run over an empty input directory prints after the "Reading from"
// line; `beforeReport` comes between the phases and the report.
std::string emptyPassLines(const std::string& beforeReport = "") {
  // With no data file found, the count passed for each figure of the report is zero.
  return lines::removalPhase + lines::rebuildPhase + beforeReport + ToolTest::report(0, 0, 0, 0, 0, 0);
}

// The line of a backup directory the run made that got no backup.
std::string removingEmptyBackupDirectory(const std::string& directory) {
  return "\n-> removing empty backup directory \"" + directory + "\"\n";
}

using DirectoryArgsTest = ToolTest;

// Both directories are there, so no line about creating one may appear.
TEST_F(DirectoryArgsTest, ExistingOutputDirectoryIsValidatedOnly) {
  const Tree before = readTree(root());

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, argumentLines("<tmp>/in", "<tmp>/merge") + validatedLines("<tmp>/in", "<tmp>/in") +
                               validatedLines("<tmp>/merge", "<tmp>/merge") +
                               readingFromLine("<tmp>/in", "<tmp>/merge") + emptyPassLines());
  // The trees must be equal as a whole, so a run that finds nothing to do may not leave a summary,
  // a list or a temporary file behind either.
  EXPECT_EQ(readTree(root()), before);
}

// A missing output or backup directory is created with every missing level above it.
struct MissingLevelsCase {
  const char* label;
  // Selects which argument names the missing directory: the third if set, otherwise the second.
  bool asBackup;
};
// GoogleTest finds this function through the type's namespace when it prints a parameter. Without
// it, a failure message would show the raw bytes of the struct.
void PrintTo(const MissingLevelsCase& testCase, std::ostream* out) { *out << testCase.label; }

class MissingLevelsTest : public DirectoryArgsTest, public ::testing::WithParamInterface<MissingLevelsCase> {};

INSTANTIATE_TEST_SUITE_P(Roles, MissingLevelsTest,
                         ::testing::Values(MissingLevelsCase{"output", false}, MissingLevelsCase{"backup", true}),
                         caseName<MissingLevelsCase>);

TEST_P(MissingLevelsTest, EveryMissingLevelIsCreated) {
  const bool asBackup = GetParam().asBackup;
  const std::string created = (root() / "new" / "a" / "b" / "c").string();
  // As output the missing path is the second of two arguments. As backup it is the third, and the
  // existing merge directory fills the second place.
  std::vector<std::string> arguments{in().string(), asBackup ? merge().string() : created};
  if (asBackup) arguments.push_back(created);

  const ToolRun result = run(arguments);

  EXPECT_EQ(result.exitStatus, 0);
  const std::string outputText = asBackup ? "<tmp>/merge" : "<tmp>/new/a/b/c";
  std::string expected =
      argumentLines("<tmp>/in", outputText, asBackup ? "<tmp>/new/a/b/c" : "") + validatedLines("<tmp>/in", "<tmp>/in");
  // When the output directory is the missing one, its block comes from `createdLines` below, so
  // nothing is added here. For a backup, the output directory is validated first.
  expected += asBackup ? validatedLines("<tmp>/merge", "<tmp>/merge") : "";
  expected += createdLines("<tmp>/new/a/b/c", "<tmp>/new/a/b/c");
  expected += readingFromLine("<tmp>/in", outputText);
  // A backup directory that got no backup goes again, the levels above it stay.
  expected += asBackup ? emptyPassLines(removingEmptyBackupDirectory("<tmp>/new/a/b/c")) : emptyPassLines();
  EXPECT_EQ(result.output, expected);
  Tree after{{"in", "<dir>"}, {"merge", "<dir>"}, {"new", "<dir>"}, {"new/a", "<dir>"}, {"new/a/b", "<dir>"}};
  // The output directory stays although nothing was merged into it; the removal of empty
  // directories concerns the backup alone.
  if (!asBackup) after["new/a/b/c"] = "<dir>";
  EXPECT_EQ(readTree(root()), after);
}

// A run every quarter hour with TIMESTAMP in the backup directory's name makes
// a new one each time; most get nothing, and must not stay behind.
TEST_F(DirectoryArgsTest, ABackupDirectoryTheRunMadeGoesAgainWhenItGotNoBackup) {
  // Read before and after the run, because the minute may change in between: a run started at the
  // end of 10:59 may be stamped 11:00. The two readings cover a run in which the stamp changes at
  // most once.
  const std::string stampBefore = localTimeStamp();
  const ToolRun result = run({in().string(), merge().string(), (backup() / "TIMESTAMP").string()});
  const std::string stampAfter = localTimeStamp();

  EXPECT_EQ(result.exitStatus, 0);
  // The tool read the clock somewhere between the two readings here.
  const std::string stamp = result.output.find(stampBefore) != std::string::npos ? stampBefore : stampAfter;
  // The placeholder is replaced before the first output, so the argument line already shows the
  // stamp and not the word TIMESTAMP.
  const std::string made = "<tmp>/backup/" + stamp;
  EXPECT_EQ(result.output, argumentLines("<tmp>/in", "<tmp>/merge", made) + validatedLines("<tmp>/in", "<tmp>/in") +
                               validatedLines("<tmp>/merge", "<tmp>/merge") + createdLines(made, made) +
                               readingFromLine("<tmp>/in", "<tmp>/merge") +
                               emptyPassLines(removingEmptyBackupDirectory(made)));
  // Just the stamped level is removed. Its parent "backup" was missing before the run too, yet it
  // stays.
  EXPECT_EQ(readTree(root()), (Tree{{"in", "<dir>"}, {"merge", "<dir>"}, {"backup", "<dir>"}}));
}

// One the run did not make stays, and so does one that got a backup.
TEST_F(DirectoryArgsTest, ABackupDirectoryThatWasThereOrGotABackupStays) {
  // First half: the directory exists before the run, so it stays although it is empty, and the
  // output has no line about removing it.
  std::filesystem::create_directories(backup());
  ToolRun result = run(standardArguments(true));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startOfRun(true) + emptyPassLines());
  EXPECT_EQ(readTree(backup()), Tree{});

  // Second half: with the directory gone, the run has to make it itself, so that the backup it
  // receives is the one reason for it to stay.
  std::filesystem::remove(backup());
  writeFile(in() / "3_045012.mc", "header\n10\n");
  result = run(standardArguments(true));
  EXPECT_EQ(result.exitStatus, 0);
  // The search text includes the space and the quote that follow the words in the removal line.
  // The argument line has a colon after "directory" and so does not match.
  EXPECT_EQ(result.output.find("backup directory \""), std::string::npos) << result.output;
  // The backup has the same name and content as the file that was in the input directory.
  EXPECT_EQ(readTree(backup()), (Tree{{"3_045012.mc", "header\n10\n"}}));
}

// Keeping it spoils nothing: the run says why and ends as it would have.
TEST_F(DirectoryArgsTest, ABackupDirectoryThatCannotBeRemovedStaysWithAWarning) {
  ToolOptions options;
  // Makes the removal of the directory fail while creating it still works, so the run gets as far
  // as the cleanup at its end.
  options.environment = {{"MCMERGE_FAULTS", "rmdir=EACCES"}};

  const ToolRun result = run({in().string(), merge().string(), backup().string()}, options, faultInjectedBinary);

  EXPECT_EQ(result.exitStatus, 0);
  // The warning takes the place of the removal line, and the report still follows it. The error
  // text is asked from the standard library, so it matches the wording of the platform the test
  // runs on.
  EXPECT_EQ(result.output,
            argumentLines("<tmp>/in", "<tmp>/merge", "<tmp>/backup") + validatedLines("<tmp>/in", "<tmp>/in") +
                validatedLines("<tmp>/merge", "<tmp>/merge") + createdLines("<tmp>/backup", "<tmp>/backup") +
                readingFromLine("<tmp>/in", "<tmp>/merge") +
                emptyPassLines("\n-> WARNING: keeping empty backup directory: remove: " +
                               std::generic_category().message(EACCES) + ": \"<tmp>/backup\"\n"));
  EXPECT_EQ(readTree(root()), (Tree{{"in", "<dir>"}, {"merge", "<dir>"}, {"backup", "<dir>"}}));
}

TEST_F(DirectoryArgsTest, MissingInputDirectoryEndsTheRunBeforeAnythingIsCreated) {
  const Tree before = readTree(root());

  // Both directories are missing. The input is validated first and the run ends there, so "newout"
  // must not appear in the tree.
  const ToolRun result = run({(root() / "absent").string(), (root() / "newout").string()});

  EXPECT_EQ(result.exitStatus, 2);
  // No attempt to create the directory is announced, unlike for a missing output or backup
  // directory.
  EXPECT_EQ(result.output, argumentLines("<tmp>/absent", "<tmp>/newout") +
                               "-> validating directory \"<tmp>/absent\"\n"
                               "Error occured: canonical: " +
                               std::generic_category().message(ENOENT) + ": \"<tmp>/absent\"\n");
  EXPECT_EQ(readTree(root()), before);
}

// A regular file in any of the three roles is refused by its canonical name,
// without an attempt to create it even where creation is allowed.
struct RegularFileCase {
  const char* label;
  // The number is also the index into the argument list and the count of directories that pass
  // validation before the refused one.
  int role;  // 0 input, 1 output, 2 backup
};
void PrintTo(const RegularFileCase& testCase, std::ostream* out) { *out << testCase.label; }

class RegularFileTest : public DirectoryArgsTest, public ::testing::WithParamInterface<RegularFileCase> {};

INSTANTIATE_TEST_SUITE_P(Roles, RegularFileTest,
                         ::testing::Values(RegularFileCase{"input", 0}, RegularFileCase{"output", 1},
                                           RegularFileCase{"backup", 2}),
                         caseName<RegularFileCase>);

TEST_P(RegularFileTest, RegularFileIsNotADirectory) {
  const int role = GetParam().role;
  writeFile(root() / "plain.txt", "not a directory\n");
  // A file that a merge pass would move, so the unchanged tree at the end also shows that no pass
  // took place.
  writeFile(in() / "3_045001.mc", "header\n10\n");
  const Tree before = readTree(root());
  // A detour through the input directory, so that the message shows the canonical name.
  const std::string givenText = "<tmp>/in/../plain.txt";
  const std::string given = (in() / ".." / "plain.txt").string();
  // Three arguments are needed for the backup role alone; without the third, index 2 in the next
  // line would lie past the end of the vector.
  std::vector<std::string> arguments = standardArguments(role == 2);
  arguments[static_cast<std::size_t>(role)] = given;

  const ToolRun result = run(arguments);

  EXPECT_EQ(result.exitStatus, 2);
  std::string expected = argumentLines(role == 0 ? givenText : "<tmp>/in", role == 1 ? givenText : "<tmp>/merge",
                                       role == 2 ? givenText : "");
  // With role 2, the input and output blocks both precede the refusal; with role 1 just the input
  // block does, and with role 0 none.
  if (role > 0) expected += validatedLines("<tmp>/in", "<tmp>/in");
  if (role > 1) expected += validatedLines("<tmp>/merge", "<tmp>/merge");
  // The "using path" line is missing because the refusal comes before it. The first line still
  // shows the detour, while the error names the resolved file.
  expected += "-> validating directory \"" + givenText +
              "\"\n"
              "Error occured: \"<tmp>/plain.txt\" is not a directory\n";
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(readTree(root()), before);
}

TEST_F(DirectoryArgsTest, RelativePathsAreShownAndUsedInAbsoluteForm) {
  // Three boards after a header line that counts as none. Their sum is 52.75 and the sum of their
  // squares 110.25 + 150.0625 + 900 = 1160.3125. The mean is 52.75 / 3 = 17.5833, and the
  // deviation divides by the count, not by one less: sqrt(1160.3125 / 3 - 17.5833²) = 8.80893.
  const std::string data = "header\n10.5,12.25,30\n";
  writeFile(in() / "3_045001.mc", data);
  ToolOptions options;
  // The relative arguments resolve against this directory, so "in" and "./merge/" name the two
  // scratch directories.
  options.workingDirectory = root();

  const ToolRun result = run({"in", "./merge/"}, options);

  EXPECT_EQ(result.exitStatus, 0);
  // The texts as typed appear in the argument lines and in the first line of each validation
  // block. From the "Reading from" line on, paths are absolute.
  EXPECT_EQ(result.output,
            argumentLines("in", "./merge/") + validatedLines("in", "<tmp>/in") +
                validatedLines("./merge/", "<tmp>/merge") + readingFromLine("<tmp>/in", "<tmp>/merge") +
                "\n-> found <tmp>/in/3_045001.mc\n-> kiln=3, run=45, pkg=1\n"
                "-> moving 3_045001.mc to <tmp>/merge/3_045001.mc\n"
                "-> scheduling summary file \"3_045000.mc\" to be rebuilt once all .mc files are copied\n"
                "\n-> looking for files to remove...\n"
                "\n-> looking for summary files to rebuild...\n"
                "\n-> rebuilding kiln=3, run=45, pkg=0 (<tmp>/merge/3_045000.mc)\n"
                "-> found kiln=3, run=45, pkg=1 (3_045001.mc)\n"
                "-> reading boards from 3_045001.mc [3]\n"
                "-> boards=3, avg=17.5833, sd=8.80893\n" +
                report(1, 0, 1, 0, 1, 3));
  // The summary starts with the board count and ends with deviation, mean, sum and sum of squares,
  // with more digits than the console line shows. The data file itself arrives unchanged.
  EXPECT_EQ(readTree(merge()),
            (Tree{{"3_045000.mc",
                   "3,0000,0000,0001,0000,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0001,000,000,"
                   "8.808928,17.583334,52.750000,1160.312500\r\n"},
                  {"3_045001.mc", data}}));
}

// Texts that differ but name the input directory: refused once both are
// canonical, before any data file is touched and before the backup directory
// is looked at.
struct SameDirectoryCase {
  const char* label;
  // Starts with a slash because it is appended to the scratch directory as plain text, once to the
  // real path and once to `<tmp>`.
  std::string outputText;  // below the scratch directory
  bool throughLink = false;  // through the link "link-to-in" to the input directory
};
void PrintTo(const SameDirectoryCase& testCase, std::ostream* out) { *out << testCase.label; }

class SameDirectoryTest : public DirectoryArgsTest, public ::testing::WithParamInterface<SameDirectoryCase> {};

INSTANTIATE_TEST_SUITE_P(Forms, SameDirectoryTest,
                         ::testing::Values(SameDirectoryCase{"trailing separator", "/in/"},
                                           SameDirectoryCase{"current directory element", "/in/."},
                                           SameDirectoryCase{"parent directory element", "/merge/../in"},
                                           SameDirectoryCase{"symbolic link", "/link-to-in", true},
                                           SameDirectoryCase{"symbolic link with separator", "/link-to-in/", true}),
                         caseName<SameDirectoryCase>);

TEST_P(SameDirectoryTest, SameDirectoryIsRefusedAfterBothValidations) {
  if (GetParam().throughLink) {
    // Stands inside the condition so that a platform without symbolic links skips the link cases
    // and still runs the others.
    MCMERGE_SKIP_WITHOUT_SYMBOLIC_LINKS();
    // The target "in" is relative, and a link resolves such a target against the directory it lies
    // in, here the scratch directory, not against the working directory of the process.
    std::filesystem::create_directory_symlink("in", root() / "link-to-in");
  }
  writeFile(in() / "3_045001.mc", "header\n10\n");
  // Taken after the link and the data file are made, so both belong to the state that must not
  // change.
  const Tree before = readTree(root());
  const std::string outputText = "<tmp>" + GetParam().outputText;

  // The parts are joined as strings: joining them as paths would treat "/in/" as starting at the
  // root and drop the scratch directory. "newbackup" does not exist, so any look at the backup
  // argument would show as a new directory or an extra block.
  const ToolRun result = run({in().string(), root().string() + GetParam().outputText, (root() / "newbackup").string()});

  EXPECT_EQ(result.exitStatus, 2);
  // Both blocks end in the same canonical path, for example "/merge/../in" in "<tmp>/in". The
  // comparison uses these results, since the texts themselves differ.
  EXPECT_EQ(result.output, argumentLines("<tmp>/in", outputText, "<tmp>/newbackup") +
                               validatedLines("<tmp>/in", "<tmp>/in") + validatedLines(outputText, "<tmp>/in") +
                               "Error occured: must specify different input and output directories\n");
  EXPECT_EQ(readTree(root()), before);
}

// A backup directory that names the input or the output directory is refused
// after its own validation.
struct SameBackupCase {
  const char* label;
  std::string backupText;  // below the scratch directory
  // What the tool must print as the path in use, with the scratch directory already written as
  // `<tmp>`.
  std::string canonical;
};
void PrintTo(const SameBackupCase& testCase, std::ostream* out) { *out << testCase.label; }

class SameBackupTest : public DirectoryArgsTest, public ::testing::WithParamInterface<SameBackupCase> {};

INSTANTIATE_TEST_SUITE_P(Forms, SameBackupTest,
                         ::testing::Values(SameBackupCase{"input", "/in/", "<tmp>/in"},
                                           SameBackupCase{"output", "/in/../merge", "<tmp>/merge"}),
                         caseName<SameBackupCase>);

// The backup is compared with both other directories, one case for each. The input and output
// differ here, so the earlier check between those two passes.
TEST_P(SameBackupTest, BackupEqualToAnotherDirectoryIsRefused) {
  writeFile(in() / "3_045001.mc", "header\n10\n");
  const Tree before = readTree(root());
  const std::string backupText = "<tmp>" + GetParam().backupText;

  const ToolRun result = run({in().string(), merge().string(), root().string() + GetParam().backupText});

  EXPECT_EQ(result.exitStatus, 2);
  // The refusal follows three complete blocks, because the canonical form of the backup is needed
  // for the comparison.
  EXPECT_EQ(result.output,
            argumentLines("<tmp>/in", "<tmp>/merge", backupText) + validatedLines("<tmp>/in", "<tmp>/in") +
                validatedLines("<tmp>/merge", "<tmp>/merge") + validatedLines(backupText, GetParam().canonical) +
                "Error occured: the backup directory must be different than the input and output directories\n");
  EXPECT_EQ(readTree(root()), before);
}

// The start time as the tool formats it, for the minute `at` falls in.
std::string timeStampAt(std::chrono::system_clock::time_point at) {
  // The qualifier is needed: inside this function the plain name finds the overload for time
  // points, which hides the one for `time_t` in the enclosing namespace.
  return test::timeStampAt(std::chrono::system_clock::to_time_t(at));
}

TEST_F(DirectoryArgsTest, PlaceholdersAreExpandedEverywhereTheyOccur) {
  // The lower-case word is no placeholder: the input directory keeps it.
  std::filesystem::create_directory(root() / "in_year");
  // Covers two placeholders in different levels, the same one twice in a level, and one inside a
  // longer word. In the year 2031, "outYEAR" becomes "out2031" and "YEARS" becomes "2031S", while
  // "year" stays.
  const std::string outputPattern = "/outYEAR/TIMESTAMP-TIMESTAMP_year_YEARS";
  // Two placeholders without a separator between them, followed by a mixed-case word that must
  // stay as it is.
  const std::string backupPattern = "/bk/TIMESTAMPYEARTimestamp";

  const auto before = std::chrono::system_clock::now();
  const ToolRun result =
      run({(root() / "in_year").string(), root().string() + outputPattern, root().string() + backupPattern});
  const auto after = std::chrono::system_clock::now();

  EXPECT_EQ(result.exitStatus, 0);
  // The tool read the clock somewhere between the two readings here.
  const std::string stampBefore = timeStampAt(before);
  const std::string stampAfter = timeStampAt(after);
  const std::string stamp = result.output.find(stampBefore) != std::string::npos ? stampBefore : stampAfter;
  // Cut from the stamp and not read from the clock again, so that year and stamp belong to the
  // same moment even if the run falls on the turn of the year.
  const std::string year = stamp.substr(0, 4);
  const std::string output = "<tmp>/out" + year + "/" + stamp + "-" + stamp + "_year_" + year + "S";
  const std::string backup = "<tmp>/bk/" + stamp + year + "Timestamp";
  EXPECT_EQ(result.output, argumentLines("<tmp>/in_year", output, backup) +
                               validatedLines("<tmp>/in_year", "<tmp>/in_year") + createdLines(output, output) +
                               createdLines(backup, backup) + readingFromLine("<tmp>/in_year", output) +
                               emptyPassLines(removingEmptyBackupDirectory(backup)));
  const std::string outputLeaf = stamp + "-" + stamp + "_year_" + year + "S";
  // Both levels made for the output remain. Of the backup just "bk" is left, because its stamped
  // level got no backup and was removed.
  EXPECT_EQ(readTree(root()), (Tree{{"in", "<dir>"},
                                    {"merge", "<dir>"},
                                    {"in_year", "<dir>"},
                                    {"out" + year, "<dir>"},
                                    {"out" + year + "/" + outputLeaf, "<dir>"},
                                    {"bk", "<dir>"}}));
}

TEST_F(DirectoryArgsTest, EmptyInputTextDoesNotExist) {
  const Tree before = readTree(root());

  const ToolRun result = run({"", merge().string()});

  EXPECT_EQ(result.exitStatus, 2);
  // An empty text gets a message of its own, not the "canonical" error that a missing path such as
  // "<tmp>/absent" gives.
  EXPECT_EQ(result.output, argumentLines("", "<tmp>/merge") +
                               "-> validating directory \"\"\n"
                               "Error occured: \"\" does not exist\n");
  EXPECT_EQ(readTree(root()), before);
}

TEST_F(DirectoryArgsTest, EmptyOutputTextIsTriedThenDoesNotExist) {
  const Tree before = readTree(root());
  // Anything made from the empty text would land in the scratch tree.
  ToolOptions options;
  options.workingDirectory = root();

  const ToolRun result = run({in().string(), ""}, options);

  EXPECT_EQ(result.exitStatus, 2);
  // Unlike the empty input, the empty output is first announced as a directory to create. The
  // attempt yields no directory, and the run ends with the same message as for the input.
  EXPECT_EQ(result.output, argumentLines("<tmp>/in", "") + validatedLines("<tmp>/in", "<tmp>/in") +
                               "-> validating directory \"\"\n"
                               "-> attempting to create new directory \"\"\n"
                               "Error occured: \"\" does not exist\n");
  EXPECT_EQ(readTree(root()), before);
}

TEST_F(DirectoryArgsTest, EmptyThirdArgumentMeansNoBackup) {
  const std::string data = "header\n10\n";
  writeFile(in() / "3_045001.mc", data);
  // Anything made from the empty text would land in the scratch tree.
  ToolOptions options;
  options.workingDirectory = root();

  const ToolRun result = run({in().string(), merge().string(), ""}, options);

  EXPECT_EQ(result.exitStatus, 0);
  // The start of the run is the same as with two arguments: there is no validation block for the
  // empty text and no attempt to create anything.
  EXPECT_EQ(result.output,
            startOfRun(false) +
                "\n-> found <tmp>/in/3_045001.mc\n-> kiln=3, run=45, pkg=1\n"
                "-> moving 3_045001.mc to <tmp>/merge/3_045001.mc\n"
                "-> scheduling summary file \"3_045000.mc\" to be rebuilt once all .mc files are copied\n"
                "\n-> looking for files to remove...\n"
                "\n-> looking for summary files to rebuild...\n"
                "\n-> rebuilding kiln=3, run=45, pkg=0 (<tmp>/merge/3_045000.mc)\n"
                "-> found kiln=3, run=45, pkg=1 (3_045001.mc)\n"
                "-> reading boards from 3_045001.mc [1]\n"
                "-> boards=1, avg=10, sd=0\n" +
                report(1, 0, 1, 0, 1, 1));
  // The whole tree is compared, so a backup in any place would show. With the single board of 10,
  // the summary ends in deviation 0, mean 10, sum 10 and sum of squares 100.
  EXPECT_EQ(readTree(root()),
            (Tree{{"in", "<dir>"},
                  {"merge", "<dir>"},
                  {"merge/3_045000.mc",
                   "1,0000,0000,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,000,000,"
                   "0.000000,10.000000,10.000000,100.000000\r\n"},
                  {"merge/3_045001.mc", data}}));
}

TEST_F(DirectoryArgsTest, CreatedOutputStaysWhenTheBackupIsRefused) {
  writeFile(root() / "plain.txt", "not a directory\n");

  // The output is validated and created before the backup is looked at, so the refusal comes when
  // "new/out" already exists.
  const ToolRun result = run({in().string(), (root() / "new" / "out").string(), (root() / "plain.txt").string()});

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, argumentLines("<tmp>/in", "<tmp>/new/out", "<tmp>/plain.txt") +
                               validatedLines("<tmp>/in", "<tmp>/in") + createdLines("<tmp>/new/out", "<tmp>/new/out") +
                               "-> validating directory \"<tmp>/plain.txt\"\n"
                               "Error occured: \"<tmp>/plain.txt\" is not a directory\n");
  // A refused argument does not undo earlier steps: both levels made for the output are still
  // there.
  EXPECT_EQ(readTree(root()), (Tree{{"in", "<dir>"},
                                    {"merge", "<dir>"},
                                    {"new", "<dir>"},
                                    {"new/out", "<dir>"},
                                    {"plain.txt", "not a directory\n"}}));
}

TEST_F(DirectoryArgsTest, CreatedDirectoriesStayWhenTheMergePassFails) {
  ToolOptions options;
  // Lets the input directory pass validation but fail when its entries are to be listed, which
  // happens after the other two directories are made. The path is written with forward slashes, as
  // `generic_string` gives it on each platform.
  options.environment = {{"MCMERGE_FAULTS", "opendir@" + in().generic_string() + "=EACCES"}};

  const ToolRun result =
      run({in().string(), (root() / "newout").string(), (root() / "newbackup").string()}, options, faultInjectedBinary);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output,
            argumentLines("<tmp>/in", "<tmp>/newout", "<tmp>/newbackup") + validatedLines("<tmp>/in", "<tmp>/in") +
                createdLines("<tmp>/newout", "<tmp>/newout") + createdLines("<tmp>/newbackup", "<tmp>/newbackup") +
                readingFromLine("<tmp>/in", "<tmp>/newout") +
                "Error occured: directory_iterator::directory_iterator: " + std::generic_category().message(EACCES) +
                ": \"<tmp>/in\"\n");
  // "newbackup" was made by this run and is empty, yet it stays: the run ended with an error
  // before the step that removes an empty backup directory.
  EXPECT_EQ(readTree(root()), (Tree{{"in", "<dir>"}, {"merge", "<dir>"}, {"newout", "<dir>"}, {"newbackup", "<dir>"}}));
}

}  // namespace
}  // namespace mcmerge::test
