#pragma once

#include "core/console.h"
#include "merge/run_counters.h"

namespace mcmerge {

/// The table of counts that ends a run that got through all its phases, and
/// "Done!". Every label has the same width, so the values line up in one
/// column; the count of files left by errors shows only when there are any.
void printReport(const RunCounters& counters, Console& console);

}  // namespace mcmerge
