#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/data_file_name.h"
#include "fs/fs_ops.h"
#include "fs/temporary_file.h"
#include "merge/held_lines.h"
#include "merge/input_file_outcome.h"
#include "core/planned_changes.h"
#include "merge/run_counters.h"
#include "merge/run_settings.h"
#include "merge/run_state.h"

namespace mcmerge {

/// The step of one regular file of the input directory, taken in two halves so
/// that the backups of many files can be made durable by one flush: the first
/// half reports the file, skips it when its name is not a data file name, opens
/// it (a file that cannot be opened stays where it is), and copies its backup
/// under a temporary name; the second, once that copy is durable, puts the
/// backup in place, moves a data file into the merge directory without ever
/// replacing a file there (raising its package number when its name is taken)
/// and schedules its kiln run's summary. A file that changes meanwhile, or that
/// another program holds open for writing, is left for the next run, and a
/// failure that concerns the file alone leaves it where it is while the run
/// goes on. Each half reports the outcome it comes to (reportOutcome).
/// An entry of the input directory as its listing met it: its path, and its
/// name read as a data file name once, there; nothing when it is none.
struct ListedEntry {
  std::filesystem::path path;
  std::optional<DataFileName> name;
};

struct InputFileStep {
  explicit InputFileStep(const ListedEntry& entry) : file(entry.path), name(entry.name) {}

  std::filesystem::path file;
  std::optional<DataFileName> name;
  /// Open from the first half to the end of the second.
  std::unique_ptr<fs::InputFile> source;
  /// The lines of the step so far, written when the step completes.
  HeldLines lines;
  /// The backup copied under a temporary name, to be flushed with others and
  /// then put in place under `backupPath`; none when no copy was made.
  std::unique_ptr<fs::TemporaryFile> backupCopy;
  std::filesystem::path backupPath;
  /// In a dry run, the backup that would be put in place under `backupPath`.
  bool backupPlanned = false;
  /// Set once the backup was put in place ahead of the step's turn, with those
  /// of its group (putBackupsInPlaceDurably): what stopped the step there, if
  /// anything, for the step's turn to report.
  struct PlacedAhead {
    std::optional<InputFileOutcome> stopped;
  };
  std::optional<PlacedAhead> backupPlacedAhead;
  /// Copied into the merge directory from another file system: the source
  /// stays in place until the copy's name is durable (removeMovedSources).
  bool sourceAwaitsRemoval = false;
  /// The outcome the step came to before its turn, by then reported: in the
  /// first half, or when the flush of its backup failed, which ends the run.
  /// None while the second half is to run.
  std::optional<InputFileOutcome> outcome;

  bool goesOn() const { return !outcome; }
  bool endsTheRun() const { return outcome && std::holds_alternative<outcome::EndsTheRun>(*outcome); }
};

/// The names under which the backup of the file named `name` may be made, in
/// the order they are tried: its own name, then, for data, the names of its
/// raise cycle.
std::vector<DataFileName> backupNamesOf(const DataFileName& name);

/// The first half of the step, on the caller's thread. Never raises for a
/// failure of a file system: one that ends the run is the step's outcome.
InputFileStep beginInputFile(const ListedEntry& entry, BeginningState& beginning);

/// The second half, once the step's backup copy, if any, is durable: writes the
/// step's lines to the run's console and, unless the step's outcome is known
/// already, finishes the step. Returns its outcome, which the caller raises
/// when it ends the run.
InputFileOutcome completeInputFile(InputFileStep& step, RunState& run);

/// Puts the backups that `steps` copied in place ahead of the steps' turns and
/// makes their names durable with one flush of `backupDirectory`, for a backup
/// directory on another file system than the input directory: there a
/// power cut could keep an input's move and lose its backup's rename. A
/// failure is kept for the turn of the step it concerns; the flush's failure
/// ends the run at the first step that put a backup in place.
void putBackupsInPlaceDurably(std::span<InputFileStep> steps, const std::filesystem::path& backupDirectory);

/// Once `steps` have completed: makes the names of their copies in
/// `mergeDirectory` durable with one flush, and only then removes the sources
/// they copied there from another file system. Raises "fsync" or "remove".
void removeMovedSources(std::span<InputFileStep> steps, const std::filesystem::path& mergeDirectory);

/// Says that `file` changed while the run handled it (a writer still at work,
/// or another file put under its name) and stays for the next run.
void reportLeftChanged(const std::filesystem::path& file, Console& console);

}  // namespace mcmerge
