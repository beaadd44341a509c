#pragma once

#include <cstdint>

namespace mcmerge {

/// The counts of the final report, which the merge pass keeps for one run and
/// returns. Each only ever rises.
struct RunCounters {
  std::uint64_t summariesRebuilt = 0;  // the summaries handed to the rebuild, whatever each found
  std::uint64_t filesMoved = 0;
  std::uint64_t dataFilesProcessed = 0;
  std::uint64_t boardValues = 0;
  std::uint64_t backupsCreated = 0;
  std::uint64_t duplicatePackages = 0;
};

}  // namespace mcmerge
