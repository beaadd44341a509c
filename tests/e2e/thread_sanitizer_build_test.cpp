// The programs of a ThreadSanitizer build carry their settings and
// suppressions themselves. A suppressions file named in TSAN_OPTIONS would
// have to be readable by every user the tests run the tool as, and nobody
// cannot read a checkout in a home directory of mode 0700: the runtime then
// ends the program before main.

#include <filesystem>
#include <string>

#include "sample_data.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;

using ThreadSanitizerBuildTest = ToolTest;

TEST_F(ThreadSanitizerBuildTest, ToolRunsAsAnotherUserWithoutOptionsOrFiles) {
#ifndef __SANITIZE_THREAD__
  GTEST_SKIP() << "only a ThreadSanitizer build has settings of its own";
#endif
  MCMERGE_SKIP_WITHOUT_UNPRIVILEGED_USER();
  if (!runningAsRoot()) GTEST_SKIP() << "running the tool as nobody needs root";
  writeFile(in() / "3_045012.mc", threeBoards);
  stdfs::permissions(root(), stdfs::perms(0755));
  giveTreeTo(root(), unprivilegedUser());
  ToolOptions asNobody;
  asNobody.runAs = unprivilegedUser();
  // Whatever the caller's environment names, the run sees no options at all.
  asNobody.environment = {{"TSAN_OPTIONS", ""}};

  const ToolRun result = run(standardArguments(false), asNobody);

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(result.output.ends_with(report(1, 0, 1, 0, 1, 3))) << result.output;
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), summaryOfThreeBoards);
}

// The same way the program would be told that a reported race must end it.
TEST_F(ThreadSanitizerBuildTest, ReportedRaceEndsTheProgramWithoutOptions) {
#ifndef __SANITIZE_THREAD__
  GTEST_SKIP() << "only a ThreadSanitizer build has settings of its own";
#endif
  ToolOptions askingForItsFlags;
  askingForItsFlags.environment = {{"TSAN_OPTIONS", "help=1"}};

  const ToolRun result = runTool(toolBinary, {"--version"}, askingForItsFlags);

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.errorOutput.find("\thalt_on_error\n\t\t- Exit after first reported error. (Current Value: true)"),
            std::string::npos)
      << result.errorOutput;
}

}  // namespace
}  // namespace mcmerge::test
