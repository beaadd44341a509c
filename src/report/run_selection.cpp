/*
 * Filters by kiln and run range first and only then counts the last runs of each kiln, so runs
 * outside the range use up none of the count. The count relies on the input's ascending order.
 */
#include "report/run_selection.h"

#include <algorithm>

namespace mcmerge {

std::vector<KilnRunId> selectRuns(const std::vector<KilnRunId>& kilnRuns, const RunSelection& selection) {
  std::vector<KilnRunId> selected;
  for (const KilnRunId& kilnRun : kilnRuns) {
    if (selection.kiln && kilnRun.kiln != *selection.kiln) continue;
    if (selection.runs && (kilnRun.run < selection.runs->first || kilnRun.run > selection.runs->second))
      continue;
    selected.push_back(kilnRun);
  }
  if (!selection.lastRuns) return selected;
  // Walking back from the end meets each kiln's runs from its highest down.
  std::vector<KilnRunId> last;
  std::uint64_t takenOfKiln = 0;
  for (auto kilnRun = selected.rbegin(); kilnRun != selected.rend(); ++kilnRun) {
    // A change of kiln restarts the count. With two last runs, kiln 1's runs 3, 5, 8 and kiln 2's
    // run 4 leave 5, 8 and 4.
    if (kilnRun == selected.rbegin() || kilnRun->kiln != std::prev(kilnRun)->kiln) takenOfKiln = 0;
    if (takenOfKiln++ < *selection.lastRuns) last.push_back(*kilnRun);
  }
  std::reverse(last.begin(), last.end());
  return last;
}

}  // namespace mcmerge
