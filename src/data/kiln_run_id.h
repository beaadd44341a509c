#pragma once

#include <compare>
#include <cstdint>

namespace mcmerge {

/// One kiln run: the kiln's number and the run's. Runs order by kiln, then
/// run, which is the order of their summaries' names.
struct KilnRunId {
  std::uint64_t kiln = 0;
  std::uint64_t run = 0;

  friend auto operator<=>(const KilnRunId&, const KilnRunId&) = default;
};

}  // namespace mcmerge
