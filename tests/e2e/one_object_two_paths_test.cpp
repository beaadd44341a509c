// One directory or one file under two paths: a bind mount, a second network
// path or drive letter for one share, a hard link. Compared with itself, every
// file "already holds the same data", and the removal would delete it.

#include <filesystem>
#include <map>
#include <string>

#include "board_files.h"
#include "drive_alias.h"
#include "merge_lines.h"
#include "scoped_bind_mount.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;
using namespace lines;

class OneObjectTwoPathsTest : public ToolTest {};

struct AliasCase {
  const char* label;
  const char* aliased;          // "in" or "merge": the directory the alias shows
  bool aliasAsBackup;           // the alias is the third argument, else the second
  const char* message;
};

class DirectoryAliasTest : public OneObjectTwoPathsTest, public ::testing::WithParamInterface<AliasCase> {
 protected:
  /// Runs the tool with `aliasPath`, a second path to the aliased directory, in
  /// the alias's place; `aliasText` is that path as the canonical output shows it.
  void expectRefusalWithNothingTouched(const std::filesystem::path& aliasPath, const std::string& aliasText) {
    const AliasCase& alias = GetParam();
    writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
    writeFile(merge() / "3_045001.mc", boards::tenAndTwelveAgain);

    const std::vector<std::string> arguments =
        alias.aliasAsBackup ? std::vector<std::string>{fs::narrow(in()), fs::narrow(merge()), fs::narrow(aliasPath)}
                            : std::vector<std::string>{fs::narrow(in()), fs::narrow(aliasPath)};
    const ToolRun result = run(arguments);

    EXPECT_EQ(result.exitStatus, 2);
    const std::string outputText = alias.aliasAsBackup ? "<tmp>/merge" : aliasText;
    const std::string backupText = alias.aliasAsBackup ? aliasText : "";
    std::string expected = "Veldor Moisture Meter Merge\nBuilt <build time>.\n\n- input directory:\t<tmp>/in\n";
    expected += "- output directory:\t" + outputText + "\n- backup directory:\t" + backupText + "\n\n";
    expected += "-> validating directory \"<tmp>/in\"\n-> using path \"<tmp>/in\"\n";
    if (alias.aliasAsBackup) {
      expected += "-> validating directory \"<tmp>/merge\"\n-> using path \"<tmp>/merge\"\n";
    }
    expected += "-> validating directory \"" + aliasText + "\"\n-> using path \"" + aliasText + "\"\n" +
                errorLine(alias.message);
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", boards::tenAndTwelve}}));
    EXPECT_EQ(readTree(merge()), (Tree{{"3_045001.mc", boards::tenAndTwelveAgain}}));
  }
};

TEST_P(DirectoryAliasTest, ThroughABindMountIsTheSameDirectoryAndNothingIsTouched) {
  const std::filesystem::path aliasPath = root() / "alias";
  std::filesystem::create_directories(aliasPath);
  const auto mount = ScopedBindMount::tryMount(root() / GetParam().aliased, aliasPath);
  if (!mount) GTEST_SKIP() << "needs root on Linux to bind-mount a directory";
  expectRefusalWithNothingTouched(aliasPath, "<tmp>/alias");
}

// The alias lies outside the scratch directory's spelling: the output shows it
// as it is, backslashes and all.
TEST_P(DirectoryAliasTest, ThroughAnotherDriveLetterIsTheSameDirectoryAndNothingIsTouched) {
  std::string whyNot;
  const auto aliasPath = pathThroughAnotherDrive(root() / GetParam().aliased, whyNot);
  if (!aliasPath) GTEST_SKIP() << whyNot;
  expectRefusalWithNothingTouched(*aliasPath, fs::narrow(*aliasPath));
}

INSTANTIATE_TEST_SUITE_P(
    Aliases, DirectoryAliasTest,
    ::testing::Values(AliasCase{"MergeDirectoryIsTheInput", "in", false,
                                "must specify different input and output directories"},
                      AliasCase{"BackupDirectoryIsTheMergeDirectory", "merge", true,
                                "the backup directory must be different than the input and output directories"},
                      AliasCase{"BackupDirectoryIsTheInput", "in", true,
                                "the backup directory must be different than the input and output directories"}),
    caseName<AliasCase>);

// A file that stands in the input and the merge directory as one file (a hard
// link) is not merged with itself, and no name of it is deleted.
TEST_F(OneObjectTwoPathsTest, FileLinkedIntoBothDirectoriesIsLeftAlone) {
  writeFile(merge() / "3_045012.mc", boards::tenAndTwelve);
  std::filesystem::create_hard_link(merge() / "3_045012.mc", in() / "3_045012.mc");

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 2);
  std::string sameFile = "\"";
  sameFile += inPath("3_045012.mc") + "\" and \"" + mergePath("3_045012.mc") + "\" are the same file";
  EXPECT_EQ(result.output, startOfRun(false) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                               leftByError(sameFile, "3_045012.mc") + removalPhase + rebuildPhase +
                               report(0, 0, 0, 0, 0, 0, 1));
  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", boards::tenAndTwelve}}));
  EXPECT_EQ(readTree(merge()), (Tree{{"3_045012.mc", boards::tenAndTwelve}}));
}

}  // namespace
}  // namespace mcmerge::test
