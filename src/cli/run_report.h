#pragma once

#include "merge/console.h"
#include "merge/run_counters.h"

namespace mcmerge {

/// The table of counts that ends a complete run, and "Done!". Every label has
/// the same width, so the values line up in one column.
void printReport(const RunCounters& counters, Console& console);

}  // namespace mcmerge
