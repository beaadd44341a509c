#pragma once

#include "core/console.h"
#include "merge/pending_summaries.h"
#include "merge/run_counters.h"
#include "merge/run_settings.h"
#include "merge/summary_registry.h"

namespace mcmerge {

/// What one merge pass knows and builds up, handed to each of its steps rather
/// than reached for: the settings and the console it was given, and the
/// counters, the summaries to rebuild and the pending list that it owns. Two
/// passes in one process share nothing.
struct RunState {
  RunState(const RunSettings& runSettings, Console& runConsole) : settings(runSettings), console(runConsole) {}

  const RunSettings& settings;
  Console& console;
  RunCounters counters;
  SummaryRegistry summaries;
  PendingSummaries pending;
};

}  // namespace mcmerge
