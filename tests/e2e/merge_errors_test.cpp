#include <filesystem>
#include <map>
#include <string>

#include "merge_lines.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;
using namespace lines;

const std::string sentSummary = "a summary sent along with the data\n";
const std::string dataFile = "kiln 3 run 45\n10,12\n";

const std::string inputNotListable =
    errorLine(fileSystemError("directory_iterator::directory_iterator", std::errc::permission_denied, {"<tmp>/in"}));

// What a run prints for a summary file of the input directory up to its removal.
const std::string summaryUpToRemoval = found("3_045000.mc") + identity("kiln=3, run=45, pkg=0") +
                                       scheduling("3_045000.mc") + removalPhase;

struct FailureCase {
  const char* label;
  std::string faults;
  std::string inputFile;
  std::string linesAfterStart;  // up to and including the error line
  Tree mergeAfter;              // what the merge directory holds afterwards
};

// A file about to be removed from the input is noted as pending first, so that
// the next run still rebuilds its kiln run's summary.
const Tree pendingSummary{{".mcmerge-pending", "3_045000.mc\n"}};

class MergeFailureTest : public ToolTest, public ::testing::WithParamInterface<FailureCase> {};

// Every failure ends the run at once: no later phase runs, no report is printed,
// and what was done stays done.
TEST_P(MergeFailureTest, FailureEndsTheRunWithItsErrorLine) {
  const FailureCase& failure = GetParam();
  const std::string content = failure.inputFile == "3_045000.mc" ? sentSummary : dataFile;
  writeFile(in() / failure.inputFile, content);
  ToolOptions options;
  options.environment = {{"MCMERGE_FAULTS", failure.faults}};

  const ToolRun result = run(standardArguments(false), options, faultInjectedBinary);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, startOfRun(false) + failure.linesAfterStart);
  EXPECT_EQ(readTree(in()), (Tree{{failure.inputFile, content}}));
  EXPECT_EQ(readTree(merge()), failure.mergeAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MergeFailureTest,
    ::testing::Values(
        FailureCase{"InputCannotBeListed", "opendir@/in=EACCES", "3_045012.mc", inputNotListable, {}},
        FailureCase{
            "EntryStatusUnreadable", "lstat@/in/3_045012.mc=EIO", "3_045012.mc",
            errorLine(fileSystemError("directory_entry::status", std::errc::io_error, {inPath("3_045012.mc")})), {}},
        FailureCase{"MergeNameUntestable", "stat@/merge/3_045012.mc=EIO", "3_045012.mc",
                    found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                        errorLine(fileSystemError("exists", std::errc::io_error, {mergePath("3_045012.mc")})), {}},
        // The listing tests the summary's status first; the removal phase's test is the second.
        FailureCase{"RemovalExistenceUntestable", "stat@/in/3_045000.mc#2=EIO", "3_045000.mc",
                    summaryUpToRemoval +
                        errorLine(fileSystemError("exists", std::errc::io_error, {inPath("3_045000.mc")})), {}},
        FailureCase{"RemovalRefused", "unlink@/in/=EACCES", "3_045000.mc",
                    summaryUpToRemoval + removing("3_045000.mc") +
                        errorLine(fileSystemError("remove", std::errc::permission_denied, {inPath("3_045000.mc")})),
                    pendingSummary}),
    [](const ::testing::TestParamInfo<FailureCase>& testCase) { return std::string(testCase.param.label); });

// The same failures from real permissions, for a user they apply to.
class PermissionFailureTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MCMERGE_SKIP_WITHOUT_UNPRIVILEGED_USER();
  }

  ToolOptions asUnprivilegedUser() {
    std::filesystem::permissions(root(), std::filesystem::perms(0755));
    std::filesystem::permissions(merge(), std::filesystem::perms(0777));
    ToolOptions options;
    options.runAs = unprivilegedUser();
    return options;
  }
};

TEST_F(PermissionFailureTest, InputDirectoryThatCannotBeReadEndsTheRun) {
  writeFile(in() / "3_045012.mc", dataFile);
  std::filesystem::permissions(in(), std::filesystem::perms::none);

  const ToolRun result = run(standardArguments(false), asUnprivilegedUser());

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, startOfRun(false) + inputNotListable);
  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", dataFile}}));
  EXPECT_EQ(readTree(merge()), Tree{});
}

TEST_F(PermissionFailureTest, SummaryFileThatCannotBeRemovedEndsTheRunBeforeAnyRebuild) {
  writeFile(in() / "3_045000.mc", sentSummary);
  // Readable and listable, but only its owner may delete from it.
  std::filesystem::permissions(in(), std::filesystem::perms(0755));

  const ToolRun result = run(standardArguments(false), asUnprivilegedUser());

  // The file is the test's, and the system tells only its owner whether
  // another program holds it open for writing.
  const std::string writersUnknown =
      "-> WARNING: cannot tell whether another program has " + inPath("3_045000.mc") + " open for writing (" +
      std::make_error_code(std::errc::permission_denied).message() +
      "), so in this run only --settle=0 holds back files still being written\n";
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output,
            startOfRun(false) + found("3_045000.mc") + identity("kiln=3, run=45, pkg=0") + writersUnknown +
                scheduling("3_045000.mc") + removalPhase + removing("3_045000.mc") +
                errorLine(fileSystemError("remove", std::errc::permission_denied, {inPath("3_045000.mc")})));
  EXPECT_EQ(readTree(in()), (Tree{{"3_045000.mc", sentSummary}}));
  EXPECT_EQ(readTree(merge()), pendingSummary);
}

}  // namespace
}  // namespace mcmerge::test
