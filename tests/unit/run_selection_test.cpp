/*
 * Checks which runs of an archive a selection keeps, in the archive's order, when kiln, range of
 * runs and number of last runs are set singly or together. An unset part, written as empty braces,
 * restricts nothing.
 */
#include "report/run_selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace mcmerge {
namespace {

const std::vector<KilnRunId> archive = {{1, 5}, {1, 7}, {1, 9}, {1, 12}, {3, 2}, {3, 7}, {3, 40}, {7, 1}};

struct SelectionCase {
  const char* label;
  RunSelection selection;
  std::vector<KilnRunId> selected;
};

TEST(SelectRuns, KilnRangeAndLastRunsTogetherOrSingly) {
  // A range includes both ends and applies before the last runs are counted for each kiln: within
  // 0 to 10, the last of kiln 1 is 9. Counting first would pick 12 and then lose it to the range.
  const std::vector<SelectionCase> cases = {
      {"nothing set", {}, archive},
      {"one kiln", {3, {}, {}}, {{3, 2}, {3, 7}, {3, 40}}},
      {"a kiln without runs", {5, {}, {}}, {}},
      {"a range over all kilns", {{}, std::pair(7, 12), {}}, {{1, 7}, {1, 9}, {1, 12}, {3, 7}}},
      {"a single run", {{}, std::pair(7, 7), {}}, {{1, 7}, {3, 7}}},
      {"the last of each kiln", {{}, {}, 1}, {{1, 12}, {3, 40}, {7, 1}}},
      {"the last two of each kiln", {{}, {}, 2}, {{1, 9}, {1, 12}, {3, 7}, {3, 40}, {7, 1}}},
      {"more than a kiln has", {{}, {}, 10}, archive},
      {"last within a range", {{}, std::pair(0, 10), 1}, {{1, 9}, {3, 7}, {7, 1}}},
      {"last within a kiln and a range", {1, std::pair(6, 12), 2}, {{1, 9}, {1, 12}}},
  };
  for (const SelectionCase& selectionCase : cases) {
    EXPECT_EQ(selectRuns(archive, selectionCase.selection), selectionCase.selected) << selectionCase.label;
  }
}

}  // namespace
}  // namespace mcmerge
