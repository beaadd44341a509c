#pragma once

#include <cstddef>

#include "core/console.h"
#include "core/executor.h"
#include "merge/run_counters.h"
#include "merge/run_settings.h"

namespace mcmerge {

/// The whole work of a run once its directories are settled, in phases: clear
/// the temporary files an interrupted run left, schedule the summaries it left
/// pending, merge every regular file of the input directory, remove the
/// accepted files still there, rebuild every scheduled summary. Reports each
/// step on `console` and returns the counts for the report. Raises on the first
/// failure; what was done until then stays done. What runs beside the caller
/// runs on `executor`.
RunCounters runMergePass(const RunSettings& settings, Console& console, Executor& executor);

/// The most files a pass holds open at once.
std::size_t mostFilesOpenInAPass();

}  // namespace mcmerge
