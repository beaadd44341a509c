#pragma once

#include <vector>

#include "report/kiln_run_row.h"
#include "report/run_marks.h"

namespace mcmerge {

/// Whether a package belongs on the list of packages to dry again: it is
/// marked wet by `limits` as a run would be, or it cannot be read whole, so
/// that it may be.
bool needsALook(const PackageRow& package, const RunLimits& limits);

/// Keeps, of `rows` with their packages listed, only the runs that hold a
/// package that needs a look, and of each only those packages: the list a
/// kiln operator takes to the yard.
std::vector<KilnRunRow> runsWithWetPackages(std::vector<KilnRunRow> rows, const RunLimits& limits);

}  // namespace mcmerge
