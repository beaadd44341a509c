#pragma once

#include "data/mc_file_id.h"
#include "merge/console.h"
#include "merge/merge_directory_index.h"
#include "merge/run_counters.h"

namespace mcmerge {

/// Rebuilds one kiln run's summary from every data file of that run in the merge
/// directory, the summary's own file excepted, and writes it to `summary.path`.
/// Reports its progress on `console`; counts the files and values it reads in
/// `counters`. An unreadable file or value is reported and skipped; a listing
/// failure or a summary that cannot be written raises a FileSystemError.
void rebuildSummary(const McFileId& summary, MergeDirectoryIndex& mergeDirectory, Console& console,
                    RunCounters& counters);

}  // namespace mcmerge
