// A value that is not finite is a value that cannot be read: the reading of
// its file stops there, and the summary holds the values before it.

#include <map>
#include <string>

#include "board_files.h"
#include "merge_lines.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

struct NonFiniteCase {
  const char* label;
  std::string content;  // the boards 10 and 12, then the value that is not finite
};
void PrintTo(const NonFiniteCase& testCase, std::ostream* out) { *out << testCase.label; }

class NonFiniteValueTest : public ToolTest, public ::testing::WithParamInterface<NonFiniteCase> {};

INSTANTIATE_TEST_SUITE_P(Values, NonFiniteValueTest,
                         ::testing::Values(NonFiniteCase{"not a number", "kiln 3 run 45\n10,12,nan,13.0\n"},
                                           NonFiniteCase{"infinity", "kiln 3 run 45\n10,12,inf,13.0\n"}),
                         caseName<NonFiniteCase>);

TEST_P(NonFiniteValueTest, StopsTheReadingOfItsFile) {
  const std::string name = "3_045001.mc";
  const std::string summaryName = "3_045000.mc";
  writeFile(in() / name, GetParam().content);

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startOfRun(false) + lines::found(name) + lines::identity(lines::identityOf(name)) +
                               lines::moving(name, name) + lines::scheduling(summaryName) + lines::removalPhase +
                               lines::rebuildPhase + lines::rebuilding(lines::identityOf(summaryName), summaryName) +
                               lines::reading(lines::identityOf(name), name, 2) +
                               lines::stoppedAtUnreadableValue(name) + lines::boardTotals(boards::resultOfTwo) +
                               report(1, 0, 1, 0, 1, 2));
  EXPECT_EQ(readTree(merge()),
            (std::map<std::string, std::string>{{summaryName, boards::summaryOfTwo}, {name, GetParam().content}}));
  EXPECT_EQ(readTree(in()), (std::map<std::string, std::string>{}));
}

}  // namespace
}  // namespace mcmerge::test
