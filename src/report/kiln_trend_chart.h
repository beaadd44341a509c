#pragma once

#include <span>
#include <string>

#include "report/kiln_run_row.h"

namespace mcmerge {

/// The inline SVG chart of one kiln's average moisture over its runs: a line
/// through the averages, a band one standard deviation either side, the run
/// numbers along the bottom, percent up the side and the wet limit as a dashed
/// line. `runs` are the kiln's rows in run order; those without a summary,
/// without boards or with figures no wood can have are left out. One run shows
/// as a point with its band. Empty when no run is left.
std::string kilnTrendSvg(std::span<const KilnRunRow> runs, unsigned wetLimit);

}  // namespace mcmerge
