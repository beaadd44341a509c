#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/executor.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "merge/run_state.h"

namespace mcmerge {

/// What a run that ended early leaves for the next one: temporary files in the
/// merge and backup directories, which no later run would ever put in place,
/// and the pending list, whose summaries the next run rebuilds. They are
/// cleared and scheduled with the lines and in the order of one thing at a
/// time, before anything of this run reaches the merge directory or the log.
///
/// A merge directory that holds the files of many years takes a while to list,
/// so its listing is handed to the run's executor while the first files of the
/// input begin: beginning a file touches neither the merge directory nor the
/// log. The backup directory is listed at once, before the first copy is
/// written into it, so that no copy of this run is ever taken for a leftover.
///
/// After a run that ended cleanly (the mark in the merge directory's lock file)
/// no temporary file of a run can be in the merge directory, and it is not
/// listed. The backup directory has no lock, and is listed always.
class EarlierRunLeftovers {
 public:
  /// Whether an earlier run may have left temporary files in the merge directory.
  enum class MergeDirectory { mayHoldTemporaries, holdsNoTemporaries };

  /// Starts the listings. A failure of the merge directory's listing waits for
  /// settle(); when the backup directory cannot be listed, settles at once.
  EarlierRunLeftovers(RunState& run, Executor& executor, MergeDirectory mergeDirectory);
  /// Waits for the listing of a run that ended before it settled.
  ~EarlierRunLeftovers();
  EarlierRunLeftovers(const EarlierRunLeftovers&) = delete;
  EarlierRunLeftovers& operator=(const EarlierRunLeftovers&) = delete;

  /// Removes and reports the temporary files found, merge directory first, and
  /// schedules the summaries left pending. Only the first call does anything;
  /// the calls must not overlap. Raises the first failure in that order.
  void settle();

  /// Whether the backup directory holds temporary files: settled before the
  /// first file of the input begins, they take their names before any arrival
  /// chooses its backup's.
  bool holdBackupTemporaries() const { return !backupTemporaryNames_.empty(); }

  /// Whether settle() kept a temporary file in the merge directory, one that
  /// could be all that is left of its data: the next run must look for it again.
  bool keptMergeTemporaries() const { return keptMergeTemporaries_; }

 private:
  RunState& run_;
  fs::Path mergeDirectory_;
  fs::Path backupDirectory_;
  std::vector<std::string> mergeTemporaryNames_;  // the listing's until it is done
  Executor::Task mergeListing_;
  std::vector<std::string> backupTemporaryNames_;
  std::optional<fs::FileSystemError> backupListingFailure_;
  bool settled_ = false;
  bool keptMergeTemporaries_ = false;
};

}  // namespace mcmerge
