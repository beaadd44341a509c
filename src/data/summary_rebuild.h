#pragma once

#include "data/mc_file_id.h"
#include "data/merge_directory_index.h"

namespace mcmerge {

/// Rebuilds one kiln run's summary from every data file of that run in the merge
/// directory, the summary's own file excepted, and writes it to `summary.path`.
/// Prints its progress; counts files and values in the run's counters. An
/// unreadable file or value is reported and skipped; a listing failure or a
/// summary that cannot be written raises a FileSystemError.
void rebuildSummary(const McFileId& summary, MergeDirectoryIndex& mergeDirectory);

}  // namespace mcmerge
