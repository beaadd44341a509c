// A quiet run (--quiet, -q), as a run scheduled every minute prints it: only
// what an operator must read, and nothing when there was nothing to do. What
// it does to the directories is what any run does.

#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "board_files.h"
#include "merge_lines.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;
using namespace lines;

class QuietRunTest : public ToolTest {
 protected:
  std::vector<std::string> quietArguments(bool withBackup, const char* option = "--quiet") const {
    std::vector<std::string> arguments{option};
    for (const std::string& directory : standardArguments(withBackup)) arguments.push_back(directory);
    return arguments;
  }
};

TEST_F(QuietRunTest, PrintsNothingWhenThereIsNothingToDo) {
  for (const char* option : {"--quiet", "-q"}) {
    const ToolRun result = run(quietArguments(true, option));

    EXPECT_EQ(result.exitStatus, 0) << option;
    EXPECT_EQ(result.output, "") << option;
  }
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readTree(merge()), Tree{});
}

// A warning, and a file held back for the next run, are all a run prints that
// merged nothing and rebuilt nothing: no report.
TEST_F(QuietRunTest, PrintsTheWarningsAndTheFilesHeldBackAlone) {
  writeFile(merge() / ".mcmerge-pending", "not a summary\n");
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  std::vector<std::string> arguments = quietArguments(false);
  arguments.insert(arguments.begin(), "--settle=3600");

  const ToolRun result = run(arguments);

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, ignoredPendingLine(1, "\"not a summary\"") + "-> " + inPath("3_045012.mc") +
                               " was last written less than 3600 seconds ago, so leaving it in the input "
                               "directory for the next run\n");
  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", boards::tenAndTwelve}}));
  EXPECT_EQ(readTree(merge()), Tree{});
}

// The report of a run that merged files, after the warning of a raised
// package number, and not a line of the routine account before them.
TEST_F(QuietRunTest, PrintsTheReportOfARunThatMergedFiles) {
  std::filesystem::create_directories(backup());
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  writeFile(in() / "4_046012.mc", boards::tenAndTwelve);
  writeFile(merge() / "4_046012.mc", boards::earlierPackage);

  const ToolRun result = run(quietArguments(true));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, raising("4_046012.mc", "4_046212.mc") + report(2, 2, 2, 1, 3, 4));
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readTree(backup()), (Tree{{"3_045012.mc", boards::tenAndTwelve}, {"4_046012.mc", boards::tenAndTwelve}}));
  EXPECT_EQ(readTree(merge()), (Tree{{"3_045012.mc", boards::tenAndTwelve},
                                     {"3_045000.mc", boards::summaryOfTwo},
                                     {"4_046012.mc", boards::earlierPackage},
                                     {"4_046212.mc", boards::tenAndTwelve},
                                     {"4_046000.mc", boards::summaryOfTwo}}));
}

// A file an error keeps in the input: the error, the line that says it stays,
// and the report that counts it.
TEST_F(QuietRunTest, PrintsAnErrorWithTheFileItLeavesAndTheReport) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  writeFile(in() / "4_046012.mc", boards::tenAndTwelve);
  ToolOptions options;
  options.environment = {{"MCMERGE_FAULTS", "open@/in/3_045012.mc=EACCES"}};

  const ToolRun result = run(quietArguments(false), options, faultInjectedBinary);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output,
            leftByError(fileSystemError("open", std::errc::permission_denied, {inPath("3_045012.mc")}), "3_045012.mc") +
                report(1, 0, 1, 0, 1, 2, 1));
  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", boards::tenAndTwelve}}));
  EXPECT_EQ(readTree(merge()), (Tree{{"4_046012.mc", boards::tenAndTwelve}, {"4_046000.mc", boards::summaryOfTwo}}));
}

// An error that ends the run before it reads anything is its only line.
TEST_F(QuietRunTest, PrintsTheErrorThatEndsTheRunAlone) {
  std::filesystem::remove(in());

  const ToolRun result = run(quietArguments(false));

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, errorLine(fileSystemError("canonical", std::errc::no_such_file_or_directory, {"<tmp>/in"})));
  EXPECT_EQ(readTree(merge()), Tree{});
}

}  // namespace
}  // namespace mcmerge::test
