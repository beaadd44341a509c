// A pending list edited by hand: what editors add around the names is
// ignored, and every line that names no summary file is reported, in the
// list's order among the summaries it schedules, before the list is used up.

#include <cstddef>
#include <map>
#include <string>

#include "board_files.h"
#include "merge_lines.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;

const std::string byteOrderMark = "\xEF\xBB\xBF";

std::string repeated(const std::string& text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

struct HandEditCase {
  const char* label;
  std::string list;
  std::string scheduleLines;  // after the empty line that opens them
  std::string rebuilds;
  unsigned summaries;
  unsigned boards;
  Tree mergeAfter;
};
void PrintTo(const HandEditCase& testCase, std::ostream* out) { *out << testCase.label; }

class PendingListHandEditTest : public ToolTest, public ::testing::WithParamInterface<HandEditCase> {};

// The merge directory holds the data of kiln run 3/45 in both cases.
const std::string dataName = "3_045012.mc";

INSTANTIATE_TEST_SUITE_P(
    Lists, PendingListHandEditTest,
    ::testing::Values(
        HandEditCase{"names among lines that name no summary",
                     byteOrderMark + " 3_045000.mc\t\r\n\r\n3_045012.mc\r\nsay \"C:\\merge\"\r\n  \t\r\n3_045000.mc ",
                     lines::leftPending("3_045000.mc") + lines::ignoredPendingLine(3, "\"3_045012.mc\"") +
                         lines::ignoredPendingLine(4, "\"say \\\"C:\\\\merge\\\"\""),
                     lines::rebuilding(lines::identityOf("3_045000.mc"), "3_045000.mc") +
                         lines::reading(lines::identityOf(dataName), dataName, 2) +
                         lines::boardTotals(boards::resultOfTwo),
                     1, 2, Tree{{"3_045000.mc", boards::summaryOfTwo}, {dataName, boards::tenAndTwelve}}},
        HandEditCase{"only lines that name no summary", "3_045012.mc\nrebuild 3_045000.mc please\n",
                     lines::ignoredPendingLine(1, "\"3_045012.mc\"") +
                         lines::ignoredPendingLine(2, "\"rebuild 3_045000.mc please\""),
                     "", 0, 0, Tree{{dataName, boards::tenAndTwelve}}},
        // A line of any length and any bytes shows as its first 80 bytes, escaped.
        HandEditCase{"a long line of control bytes",
                     "evil\x1B[31m" + std::string(200, '\0') + "\n3_045012.mc\n",
                     lines::ignoredPendingLine(1, "\"evil\\x1B[31m" + repeated("\\x00", 71) + "\"...") +
                         lines::ignoredPendingLine(2, "\"3_045012.mc\""),
                     "", 0, 0, Tree{{dataName, boards::tenAndTwelve}}}),
    caseName<HandEditCase>);

TEST_P(PendingListHandEditTest, ReportsEveryLineThatNamesNoSummary) {
  const HandEditCase& testCase = GetParam();
  writeFile(merge() / dataName, boards::tenAndTwelve);
  writeFile(merge() / ".mcmerge-pending", testCase.list);

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startOfRun(false) + "\n" + testCase.scheduleLines + lines::removalPhase +
                               lines::rebuildPhase + testCase.rebuilds +
                               report(testCase.summaries, 0, 0, 0, testCase.summaries, testCase.boards));
  EXPECT_EQ(readTree(merge()), testCase.mergeAfter);
}

}  // namespace
}  // namespace mcmerge::test
