#pragma once

#include <span>
#include <string>

#include "report/kiln_run_row.h"
#include "report/run_marks.h"

namespace mcmerge {

/// The inline SVG chart of one kiln's average moisture over its runs: a line
/// through the averages, a band one standard deviation either side, the run
/// numbers along the bottom, percent up the side, the wet limit as a dashed
/// line and the dry limit, when given, as a dotted one. `runs` are the kiln's
/// rows in run order. The runs stand at their numbers: a run between the
/// first and the last that has no row, no summary, no boards or figures no
/// wood can have is drawn as a hatched gap, and the line breaks there; a run
/// with no neighbour shows as a point with its band. The point of a wet or
/// over-dried run is marked. Empty when no run has figures to draw.
std::string kilnTrendSvg(std::span<const KilnRunRow> runs, const RunLimits& limits);

}  // namespace mcmerge
