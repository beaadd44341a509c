#pragma once

#include <memory>
#include <optional>

#include "core/console.h"
#include "fs/fs_ops.h"
#include "merge/pending_summaries.h"
#include "core/planned_changes.h"
#include "merge/run_counters.h"
#include "merge/run_settings.h"
#include "merge/summary_registry.h"

namespace mcmerge {

// What one merge pass knows and builds up is handed to each of its steps
// rather than reached for, split by the stage that touches it: files begin on
// the caller's thread while those begun before them finish on the executor,
// so each side is handed a type of its own, and handing one the other's state
// does not compile. Two passes in one process share nothing.

/// What beginning an input file touches: the settings, what beginning counts,
/// added to the run's counters once every begun file has finished, and a dry
/// run's plan, shared with finishing (it locks).
struct BeginningState {
  BeginningState(const RunSettings& runSettings, PlannedChanges* runPlan) : settings(runSettings), plan(runPlan) {}

  const RunSettings& settings;
  /// Set in a dry run: beginning puts its backups here instead of making them.
  PlannedChanges* const plan;
  RunCounters counters;
  /// Whether the run said that the system cannot tell which input files are
  /// open for writing.
  bool writersUnknownSaid = false;
  /// What --settle judges files by, once the first file was judged.
  std::optional<fs::SettleClock> settleClock;
};

/// What finishing touches, one file at a time in the order they began, and
/// then the phases after the merge, once nothing else runs: the settings and
/// the console the pass was given, and the counters, the summaries to rebuild
/// and the pending list that it owns.
struct RunState {
  RunState(const RunSettings& runSettings, Console& runConsole)
      : settings(runSettings),
        console(runConsole),
        plan(runSettings.dryRun ? std::make_unique<PlannedChanges>() : nullptr),
        pending(runSettings.dryRun ? PendingSummaries::Writes::none : PendingSummaries::Writes::made) {}

  const RunSettings& settings;
  Console& console;
  RunCounters counters;
  SummaryRegistry summaries;
  /// A dry run's changes, none in a run that makes them.
  std::unique_ptr<PlannedChanges> plan;
  PendingSummaries pending;
};

}  // namespace mcmerge
