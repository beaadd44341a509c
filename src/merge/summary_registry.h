#pragma once

#include <set>

#include "data/data_file_name.h"

namespace mcmerge {

/// The summaries a run must rebuild, one per kiln run, in ascending kiln and run.
using SummaryRegistry = std::set<DataFileName>;

}  // namespace mcmerge
