#include "report/run_selection.h"

#include <algorithm>

namespace mcmerge {

std::vector<KilnRun> selectRuns(const std::vector<KilnRun>& kilnRuns, const RunSelection& selection) {
  std::vector<KilnRun> selected;
  for (const KilnRun& kilnRun : kilnRuns) {
    if (selection.kiln && kilnRun.first != *selection.kiln) continue;
    if (selection.runs && (kilnRun.second < selection.runs->first || kilnRun.second > selection.runs->second))
      continue;
    selected.push_back(kilnRun);
  }
  if (!selection.lastRuns) return selected;
  // Walking back from the end meets each kiln's runs from its highest down.
  std::vector<KilnRun> last;
  std::uint64_t takenOfKiln = 0;
  for (auto kilnRun = selected.rbegin(); kilnRun != selected.rend(); ++kilnRun) {
    if (kilnRun == selected.rbegin() || kilnRun->first != std::prev(kilnRun)->first) takenOfKiln = 0;
    if (takenOfKiln++ < *selection.lastRuns) last.push_back(*kilnRun);
  }
  std::reverse(last.begin(), last.end());
  return last;
}

}  // namespace mcmerge
