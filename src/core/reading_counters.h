#pragma once

#include <cstdint>

namespace mcmerge {

/// What reading kiln runs counts, for a rebuild's report and a verification's
/// closing line alike. Each only ever rises.
struct ReadingCounters {
  std::uint64_t dataFilesProcessed = 0;
  std::uint64_t boardValues = 0;

  ReadingCounters& operator+=(const ReadingCounters& other) {
    dataFilesProcessed += other.dataFilesProcessed;
    boardValues += other.boardValues;
    return *this;
  }
};

}  // namespace mcmerge
