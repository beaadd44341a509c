#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/merge_directory_index.h"

namespace mcmerge {

/// Which kiln runs a report shows; every run when nothing is set.
struct RunSelection {
  std::optional<std::uint64_t> kiln;
  /// From and to, both included.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> runs;
  /// The last so many runs (the highest run numbers) of each kiln, among those
  /// the kiln and the range let through.
  std::optional<std::uint64_t> lastRuns;
};

/// The runs of `kilnRuns`, given in ascending kiln and run, that `selection`
/// lets through, in the same order.
std::vector<KilnRunId> selectRuns(const std::vector<KilnRunId>& kilnRuns, const RunSelection& selection);

}  // namespace mcmerge
