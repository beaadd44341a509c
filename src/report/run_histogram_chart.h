#pragma once

#include <string>

#include "report/kiln_run_row.h"

namespace mcmerge {

/// The inline SVG bar chart of one kiln run's moisture histogram: 17 bars, the
/// wet ones (at or above `wetLimit`) hatched and outlined as well as coloured
/// so that they still stand apart in black and white; a line at the average
/// and a band one standard deviation either side of it, on the same moisture
/// axis. The hatch is the page's pattern "wet-hatch". `row` must hold a summary.
std::string runHistogramSvg(const KilnRunRow& row, unsigned wetLimit);

}  // namespace mcmerge
