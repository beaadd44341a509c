#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/kiln_run_reading.h"
#include "core/merge_directory_index.h"
#include "data/data_file_name.h"
#include "fs/fs_error.h"
#include "fs/temporary_file.h"
#include "merge/held_lines.h"
#include "core/planned_changes.h"
#include "merge/run_counters.h"

namespace mcmerge {

/// The rebuild of one kiln run's summary, taken in two halves so that many
/// summaries can be made durable by one flush before any replaces its old file.
struct SummaryRebuild {
  SummaryRebuild(const DataFileName& summaryName, std::filesystem::path summaryPath)
      : summary(summaryName), path(std::move(summaryPath)) {}

  DataFileName summary;
  /// Where the summary stands, in the merge directory.
  std::filesystem::path path;
  /// The lines of the rebuild so far, written when it completes.
  HeldLines lines;
  /// The new summary under a temporary name; none when it is not to be written
  /// or the run is a dry run.
  std::unique_ptr<fs::TemporaryFile> file;
  /// The line that tells the new summary's figures, once it is in place; empty
  /// when the summary stays as it was.
  std::string totalsLine;
  /// A failure of the merge directory that ends the run once the lines are out.
  std::optional<fs::FileSystemError> endsTheRun;
};

/// What beginning a rebuild touches, on the caller's thread while rebuilds
/// begun before it finish on the executor: the merge directory's index, the
/// kiln-run reader, and what reading counts, added to the run's counters once
/// every rebuild has finished.
struct RebuildBeginning {
  MergeDirectoryIndex& mergeDirectory;
  KilnRunReader& reader;
  RunCounters counters;
  /// Set in a dry run: a rebuild reads as in a run and writes nothing.
  const PlannedChanges* plan = nullptr;
};

/// The first half: reads every data file of the summary's kiln run in the merge
/// directory, the summary's own file excepted, and writes the new summary under
/// a temporary name. Counts the files and values it reads in `beginning`. A
/// value that cannot be read is reported and the rest of its file skipped. A
/// data file the system cannot read is reported as an error, and the summary is
/// then left as it was (no file; counted as kept stale). A listing failure or a
/// summary that cannot be written is kept in `endsTheRun`.
SummaryRebuild beginSummaryRebuild(const DataFileName& summary, RebuildBeginning& beginning);

/// The second half, once the new summary is durable, on the finishing side:
/// writes the lines to `console`, raises `endsTheRun` if set, and otherwise puts the new summary in
/// place of the old one. Returns false when the summary stays stale.
bool completeSummaryRebuild(SummaryRebuild& rebuild, Console& console);

}  // namespace mcmerge
