#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/reading_counters.h"

namespace mcmerge {

/// The counts of the final report, which the merge pass keeps for one run and
/// returns, and what the status file adds to them: the reading's counts and
/// the merge's own. Each only ever rises.
struct RunCounters : ReadingCounters {
  std::uint64_t summariesRebuilt = 0;  // the summaries handed to the rebuild, whatever each found
  std::uint64_t filesMoved = 0;
  std::uint64_t backupsCreated = 0;
  std::uint64_t duplicatePackages = 0;
  std::uint64_t filesLeftByErrors = 0;   // input files a failure of their own kept in the input
  std::uint64_t summariesKeptStale = 0;  // summaries left as they were, since a data file could not be read
  // Files left for the next run while still being written (--settle, or open
  // for writing elsewhere): not in the printed report, whose lines callers may filter.
  std::uint64_t filesHeldBack = 0;
  std::vector<std::string> namesLeftByErrors;  // the names of the files counted by filesLeftByErrors

  RunCounters& operator+=(const RunCounters& other) {
    ReadingCounters::operator+=(other);
    summariesRebuilt += other.summariesRebuilt;
    filesMoved += other.filesMoved;
    backupsCreated += other.backupsCreated;
    duplicatePackages += other.duplicatePackages;
    filesLeftByErrors += other.filesLeftByErrors;
    summariesKeptStale += other.summariesKeptStale;
    filesHeldBack += other.filesHeldBack;
    namesLeftByErrors.insert(namesLeftByErrors.end(), other.namesLeftByErrors.begin(), other.namesLeftByErrors.end());
    return *this;
  }
};

}  // namespace mcmerge
