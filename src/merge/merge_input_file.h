#pragma once

#include <filesystem>
#include <optional>

#include "fs/fs_ops.h"
#include "merge/console.h"
#include "merge/run_state.h"

namespace mcmerge {

/// An accepted file that the step left in the input directory for the removal
/// phase to delete: a summary that came in with the data, or a data file whose
/// data the merge directory already holds. The removal phase deletes it only
/// when the file under its name is still the one examined and, for data, still
/// holds the data of `sameDataAs`.
struct LeftForRemoval {
  std::filesystem::path path;
  fs::FileIdentity identity;
  std::optional<std::filesystem::path> sameDataAs;
};

/// Merges one regular file of the input directory: reports it, skips it when its
/// name is not a data file name, opens it (a file that cannot be opened stays
/// where it is and raises "open"), backs it up when a backup directory is set,
/// moves a data file into the merge directory without ever replacing a file
/// there (raising its package number when its name is taken), and schedules its
/// kiln run's summary. A file that changes while this happens is left for the
/// next run. Reports on the run's console and adds to its counters, summaries
/// and pending list. Returns what the removal phase is to delete, if anything.
std::optional<LeftForRemoval> mergeInputFile(const std::filesystem::path& file, RunState& run);

/// Says that `file` changed while the run handled it (a writer still at work,
/// or another file put under its name) and stays for the next run.
void reportLeftChanged(const std::filesystem::path& file, Console& console);

}  // namespace mcmerge
