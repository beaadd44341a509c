#pragma once

#include <cstddef>

#include "core/console.h"
#include "core/executor.h"
#include "fs/directory_lock.h"
#include "merge/run_counters.h"
#include "merge/run_settings.h"

namespace mcmerge {

/// The whole work of a run once its directories are settled, in phases: clear
/// the temporary files an interrupted run left, schedule the summaries it left
/// pending, merge every regular file of the input directory, remove the
/// accepted files still there, rebuild every scheduled summary. Reports each
/// step on `console` and returns the counts for the report. Raises on the first
/// failure; what was done until then stays done. What runs beside the caller
/// runs on `executor`. `mergeDirectoryLock` is the run's hold on the merge
/// directory, whose mark of a clean end the pass reads, clears before its first
/// change and makes again once it ends cleanly; a dry run holds none.
RunCounters runMergePass(const RunSettings& settings, Console& console, Executor& executor,
                         fs::DirectoryLock& mergeDirectoryLock);

/// The most files a pass holds open at once.
std::size_t mostFilesOpenInAPass();

}  // namespace mcmerge
