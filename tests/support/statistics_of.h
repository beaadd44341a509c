#pragma once

#include <vector>

#include "data/board_statistics.h"

namespace mcmerge {

/// The statistics of `values`, added in their order as the rebuild adds them.
inline BoardStatistics statisticsOf(const std::vector<float>& values) {
  BoardStatistics statistics;
  for (const float value : values) statistics.addBoardValue(value);
  return statistics;
}

}  // namespace mcmerge
