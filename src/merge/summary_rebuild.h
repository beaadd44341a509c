#pragma once

#include "data/mc_file_id.h"
#include "merge/console.h"
#include "merge/merge_directory_index.h"
#include "merge/run_counters.h"

namespace mcmerge {

/// Rebuilds one kiln run's summary from every data file of that run in the merge
/// directory, the summary's own file excepted, and writes it to `summary.path`.
/// Reports its progress on `console`; counts the files and values it reads in
/// `counters`. A value that cannot be read is reported and the rest of its file
/// skipped. A data file the system cannot read is reported as an error, and
/// the summary is then left as it was: false, the summary stays stale. A
/// listing failure or a summary that cannot be written raises a FileSystemError.
bool rebuildSummary(const McFileId& summary, MergeDirectoryIndex& mergeDirectory, Console& console,
                    RunCounters& counters);

}  // namespace mcmerge
