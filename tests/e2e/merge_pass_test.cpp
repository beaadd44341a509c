/*
 * Runs the tool once with nothing to merge and compares exit status, complete output and resulting
 * merge directory.
 */
#include <map>
#include <string>

#include "tool_test.h"

namespace mcmerge::test {
namespace {

using MergePassTest = ToolTest;

TEST_F(MergePassTest, EmptyInputDirectoryRunsAllPhasesAndReportsZeros) {
  const ToolRun result = run(standardArguments(false));
  EXPECT_EQ(result.exitStatus, 0);
  // Both phase headings appear even when neither phase has work.
  EXPECT_EQ(result.output, startOfRun(false) +
                               "\n-> looking for files to remove...\n"
                               "\n-> looking for summary files to rebuild...\n" +
                               report(0, 0, 0, 0, 0, 0));
  // Not even an empty pending list may remain, since readTree would show it.
  EXPECT_EQ(readTree(merge()), (std::map<std::string, std::string>{}));
}

}  // namespace
}  // namespace mcmerge::test
