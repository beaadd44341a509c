#pragma once

#include <cstdint>

#include "data/board_statistics.h"

namespace mcmerge {

/// The figures one summary file states, as read back from its line. The four
/// figures are kept as printed (six decimals), in double precision.
struct SummaryRecord {
  std::uint64_t boardCount = 0;
  MoistureHistogram histogram{};
  double standardDeviation = 0.0;
  double average = 0.0;
  double sum = 0.0;
  double sumOfSquares = 0.0;
};

}  // namespace mcmerge
