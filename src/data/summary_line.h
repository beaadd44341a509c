#pragma once

#include <string>

#include "data/board_statistics.h"

namespace mcmerge {

/// The one record of a summary file: the board count, the 17 bins (at least four
/// digits each), "000", "000", then the standard deviation, average, sum and sum
/// of squares with six decimals, all comma-separated and ended by CR LF.
std::string formatSummaryLine(const BoardStatistics& statistics, float average, float standardDeviation);

}  // namespace mcmerge
