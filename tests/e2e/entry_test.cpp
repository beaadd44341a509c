/*
 * Runs the built tool with arguments it must turn down, and compares exit status, output and the
 * scratch tree left behind with exact expectations. Zero, one or four arguments end with status 1
 * and the usage text; two or three arguments of which two resolve to the same directory end with
 * status 2 after the validation lines. Both suites keep their arguments as table rows containing
 * "<tmp>", which inScratch turns into the real directory just before the run. Expected output
 * keeps "<tmp>" as written, so it is matched against output in which the scratch path has that
 * form again.
 */
#include <map>
#include <string>
#include <vector>

#include "merge_lines.h"
#include "time_stamp.h"
#include "tool_test.h"
#include "usage_text.h"

namespace mcmerge::test {
namespace {


// Replaces every "<tmp>" in an argument by the scratch directory.
std::string inScratch(std::string text, const std::filesystem::path& root) {
  // The 5 is the length of "<tmp>". The search resumes at the start of the inserted path, not
  // behind it, so the loop ends only if the scratch path holds no "<tmp>" of its own. With root
  // "/scratch/a", "<tmp>/in" becomes "/scratch/a/in", while "in/." comes back unchanged.
  for (std::size_t at = text.find("<tmp>"); at != std::string::npos; at = text.find("<tmp>", at)) {
    text.replace(at, 5, root.string());
  }
  return text;
}

struct UsageCase {
  const char* label;
  // Goes both to runTool and to usageText, so the expected text follows whatever name the row
  // gives.
  std::string programName;
  std::vector<std::string> arguments;  // "<tmp>" stands for the scratch directory
};

class UsageTest : public ToolTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, PrintsBannerAndUsageWithThisRunsStampsAndTouchesNothing) {
  const UsageCase& usage = GetParam();
  std::vector<std::string> arguments;
  for (const std::string& argument : usage.arguments) arguments.push_back(inScratch(argument, root()));

  // The two stamps must enclose the run closely. If it lasts from 10:59:59 to 11:00:01, its text
  // may carry either minute: the later one is tried first without recording a failure, and only a
  // mismatch with both fails the test.
  const std::string stampBefore = localTimeStamp();
  ToolRun result = runTool(toolBinary, arguments, {}, usage.programName);
  const std::string stampAfter = localTimeStamp();
  result.output = canonicalOutput(result.output, root());

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput, "");
  // A minute may turn while the tool runs; its stamps are then one of the two.
  if (result.output != banner + usageText(usage.programName, stampAfter)) {
    EXPECT_EQ(result.output, banner + usageText(usage.programName, stampBefore));
  }
  // Comparing the whole tree also proves that paths named in the arguments, such as
  // "<tmp>/new-in", were not created.
  EXPECT_EQ(readTree(root()), (std::map<std::string, std::string>{{"in", "<dir>"}, {"merge", "<dir>"}}));
}

// Two and three arguments are the accepted counts, so the rows take the counts on either side of
// them. Labels become part of the test names and must be unique, with letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    WrongArgumentCounts, UsageTest,
    ::testing::Values(UsageCase{"NoArgument", "mcmerge", {}},
                      UsageCase{"OneArgument", "./tools/mcmerge.exe", {"<tmp>/new-in"}},
                      UsageCase{"FourArguments",
                                "/opt/kiln/bin/mcmerge",
                                {"<tmp>/in", "<tmp>/out-YEAR", "<tmp>/backup-TIMESTAMP", "<tmp>/fourth"}}),
    [](const ::testing::TestParamInfo<UsageCase>& testCase) { return std::string(testCase.param.label); });

struct EqualDirectoriesCase {
  const char* label;
  std::vector<std::string> arguments;  // "<tmp>" stands for the scratch directory
  std::string lines;                   // from the directory lines to the error line
  // Holds only what the refused run adds. The test itself enters "in", its file and "merge", so {}
  // means that nothing was created.
  std::map<std::string, std::string> treeAfter;
};

class EqualDirectoriesTest : public ToolTest, public ::testing::WithParamInterface<EqualDirectoriesCase> {};

TEST_P(EqualDirectoriesTest, RefusesAfterValidatingAndKeepsWhatItCreated) {
  const EqualDirectoriesCase& refusal = GetParam();
  std::vector<std::string> arguments;
  for (const std::string& argument : refusal.arguments) arguments.push_back(inScratch(argument, root()));
  // Gives the tool something to merge, so that finding the file still in place shows the refusal
  // came before any work on the input.
  writeFile(in() / "3_045012.mc", "untouched\n");

  ToolOptions options;
  // Relative arguments such as "in" and "in/." resolve against this directory; without it they
  // would not meet "<tmp>/in".
  options.workingDirectory = root();
  const ToolRun result = run(arguments, options);

  EXPECT_EQ(result.exitStatus, 2);
  // Equality, not a search: the error line must be the last thing printed.
  EXPECT_EQ(result.output, banner + refusal.lines);
  std::map<std::string, std::string> treeAfter = refusal.treeAfter;
  treeAfter["in"] = "<dir>";
  treeAfter["in/3_045012.mc"] = "untouched\n";
  treeAfter["merge"] = "<dir>";
  EXPECT_EQ(readTree(root()), treeAfter);
}

// Strings at namespace scope are initialized in the order they are defined here, so the texts used
// by backupThroughMissingLevel must stay above it.
const std::string differentInputAndOutput = lines::errorLine("must specify different input and output directories");
// One message serves both clashes, backup with input and backup with output.
const std::string differentBackup =
    lines::errorLine("the backup directory must be different than the input and output directories");

// A backup text that passes through a missing level and "..". POSIX systems
// look at the disk level by level, so the missing level is created and stays.
// Windows removes "made\.." from the text before it looks at the disk, so
// there the text names the existing output directory from the start.
const std::string backupThroughMissingLevelStart =
    "- input directory:\t<tmp>/in\n- output directory:\t<tmp>/merge\n"
    "- backup directory:\t<tmp>/merge/made/..\n\n"
    "-> validating directory \"<tmp>/in\"\n-> using path \"<tmp>/in\"\n"
    "-> validating directory \"<tmp>/merge\"\n-> using path \"<tmp>/merge\"\n"
    "-> validating directory \"<tmp>/merge/made/..\"\n";
#ifdef _WIN32
const EqualDirectoriesCase backupThroughMissingLevel{"BackupThroughMissingLevelIsOutput",
                                            {"<tmp>/in", "<tmp>/merge", "<tmp>/merge/made/.."},
                                            backupThroughMissingLevelStart + "-> using path \"<tmp>/merge\"\n" +
                                                differentBackup,
                                            {}};
#else
// Validation finds no "made", creates it, and then resolves the path to "<tmp>/merge", which
// equals the output. The extra creation line and the "merge/made" entry are what sets this row
// apart from the Windows one.
const EqualDirectoriesCase backupThroughMissingLevel{
    "BackupCreatedInsideOutput",
    {"<tmp>/in", "<tmp>/merge", "<tmp>/merge/made/.."},
    backupThroughMissingLevelStart +
        "-> attempting to create new directory \"<tmp>/merge/made/..\"\n-> using path \"<tmp>/merge\"\n" +
        differentBackup,
    {{"merge/made", "<dir>"}}};
#endif

// Directories are compared as resolved, not as typed: "in" and "<tmp>/merge/../in/" both give
// "<tmp>/in". Input and output are validated and compared before the backup is looked at. In
// BackupIsNewOutput the output step creates "new/out", so the backup step finds it there and
// prints no creation line.
INSTANTIATE_TEST_SUITE_P(
    Refusals, EqualDirectoriesTest,
    ::testing::Values(
        EqualDirectoriesCase{"OutputIsInput",
                    {"<tmp>/in", "<tmp>/in"},
                    "- input directory:\t<tmp>/in\n- output directory:\t<tmp>/in\n- backup directory:\t\n\n"
                    "-> validating directory \"<tmp>/in\"\n-> using path \"<tmp>/in\"\n"
                    "-> validating directory \"<tmp>/in\"\n-> using path \"<tmp>/in\"\n" +
                        differentInputAndOutput,
                    {}},
        EqualDirectoriesCase{"OutputIsInputWrittenOtherwise",
                    {"in", "<tmp>/merge/../in/"},
                    "- input directory:\tin\n- output directory:\t<tmp>/merge/../in/\n- backup directory:\t\n\n"
                    "-> validating directory \"in\"\n-> using path \"<tmp>/in\"\n"
                    "-> validating directory \"<tmp>/merge/../in/\"\n-> using path \"<tmp>/in\"\n" +
                        differentInputAndOutput,
                    {}},
        // The backup directory is neither validated nor created once input and output are refused.
        EqualDirectoriesCase{"OutputIsInputWithBackup",
                    {"<tmp>/in", "<tmp>/in", "<tmp>/new-backup"},
                    "- input directory:\t<tmp>/in\n- output directory:\t<tmp>/in\n"
                    "- backup directory:\t<tmp>/new-backup\n\n"
                    "-> validating directory \"<tmp>/in\"\n-> using path \"<tmp>/in\"\n"
                    "-> validating directory \"<tmp>/in\"\n-> using path \"<tmp>/in\"\n" +
                        differentInputAndOutput,
                    {}},
        EqualDirectoriesCase{"BackupIsInput",
                    {"<tmp>/in", "<tmp>/merge", "in/."},
                    "- input directory:\t<tmp>/in\n- output directory:\t<tmp>/merge\n- backup directory:\tin/.\n\n"
                    "-> validating directory \"<tmp>/in\"\n-> using path \"<tmp>/in\"\n"
                    "-> validating directory \"<tmp>/merge\"\n-> using path \"<tmp>/merge\"\n"
                    "-> validating directory \"in/.\"\n-> using path \"<tmp>/in\"\n" +
                        differentBackup,
                    {}},
        EqualDirectoriesCase{"BackupIsOutput",
                    {"<tmp>/in", "<tmp>/merge", "<tmp>/merge/"},
                    "- input directory:\t<tmp>/in\n- output directory:\t<tmp>/merge\n"
                    "- backup directory:\t<tmp>/merge/\n\n"
                    "-> validating directory \"<tmp>/in\"\n-> using path \"<tmp>/in\"\n"
                    "-> validating directory \"<tmp>/merge\"\n-> using path \"<tmp>/merge\"\n"
                    "-> validating directory \"<tmp>/merge/\"\n-> using path \"<tmp>/merge\"\n" +
                        differentBackup,
                    {}},
        // Directories created during validation stay after the refusal.
        EqualDirectoriesCase{"BackupIsNewOutput",
                    {"<tmp>/in", "<tmp>/new/out", "<tmp>/new/out"},
                    "- input directory:\t<tmp>/in\n- output directory:\t<tmp>/new/out\n"
                    "- backup directory:\t<tmp>/new/out\n\n"
                    "-> validating directory \"<tmp>/in\"\n-> using path \"<tmp>/in\"\n"
                    "-> validating directory \"<tmp>/new/out\"\n"
                    "-> attempting to create new directory \"<tmp>/new/out\"\n-> using path \"<tmp>/new/out\"\n"
                    "-> validating directory \"<tmp>/new/out\"\n-> using path \"<tmp>/new/out\"\n" +
                        differentBackup,
                    {{"new", "<dir>"}, {"new/out", "<dir>"}}},
        backupThroughMissingLevel),
    [](const ::testing::TestParamInfo<EqualDirectoriesCase>& testCase) { return std::string(testCase.param.label); });

}  // namespace
}  // namespace mcmerge::test
