/*
 * Filters kiln runs by their packages, editing the by-value rows in place and moving the survivors
 * out in their original order.
 */
#include "report/wet_packages.h"

#include <algorithm>

namespace mcmerge {

bool needsALook(const PackageRow& package, const RunLimits& limits) {
  // Missing figures have to return here, since the next line dereferences them.
  if (!package.figures || !package.problem.empty()) return true;
  return marksOf(*package.figures, limits).wet;
}

std::vector<KilnRunRow> runsWithWetPackages(std::vector<KilnRunRow> rows, const RunLimits& limits) {
  std::vector<KilnRunRow> kept;
  for (KilnRunRow& row : rows) {
    if (!row.packages) continue;
    std::erase_if(*row.packages, [&](const PackageRow& package) { return !needsALook(package, limits); });
    if (!row.packages->empty()) kept.push_back(std::move(row));
  }
  return kept;
}

}  // namespace mcmerge
