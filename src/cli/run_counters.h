#pragma once

#include <cstdint>

namespace mcmerge {

/// The counts of the final report. Each only ever rises by one.
struct RunCounters {
  std::uint64_t filesMoved = 0;
  std::uint64_t dataFilesProcessed = 0;
  std::uint64_t boardValues = 0;
  std::uint64_t backupsCreated = 0;
  std::uint64_t duplicatePackages = 0;
};

/// The one set of counters of this process.
RunCounters& runCounters();

}  // namespace mcmerge
