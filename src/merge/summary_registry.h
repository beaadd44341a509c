#pragma once

#include <set>

#include "data/mc_file_id.h"

namespace mcmerge {

/// The summaries a run must rebuild, one per kiln run, in ascending kiln and run.
/// Each entry's `path` is the summary file name alone.
using SummaryRegistry = std::set<McFileId>;

}  // namespace mcmerge
