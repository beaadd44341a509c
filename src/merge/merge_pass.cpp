#include "merge/merge_pass.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <string>
#include <variant>
#include <vector>

#include "core/merge_directory_index.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "fs/temporary_file.h"
#include "merge/earlier_run_leftovers.h"
#include "merge/merge_input_file.h"
#include "merge/run_state.h"
#include "merge/step_group.h"
#include "merge/summary_rebuild.h"

namespace mcmerge {
namespace {

using fs::Path;

// The accepted files left in the input directory, in path order, which is the
// order they are removed in.
using RemovalList = std::map<Path, LeftForRemoval>;

// The entries of the input directory in ascending byte order of their names,
// so that which file meets a taken name first, and so the whole result, is the
// same on every file system, after any copy or restore. Each name is read as a
// data file name here, once.
std::vector<ListedEntry> entriesInNameOrder(const Path& directory) {
  std::vector<std::pair<std::string, Path>> named;
  fs::DirectoryListing listing(directory);
  while (const std::optional<Path> entry = listing.next()) named.emplace_back(fs::narrow(entry->filename()), *entry);
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ListedEntry> entries;
  entries.reserve(named.size());
  for (auto& [name, entry] : named) entries.push_back({std::move(entry), DataFileName::parse(name)});
  return entries;
}

// The backup names that waiting copies will take: a later file that may want
// one of them must see that copy in place first, as one step at a time would.
// A claim is released once its step has finished, on whichever thread that is.
class BackupNameClaims {
 public:
  void claim(const Path& backupPath) {
    const std::lock_guard<std::mutex> lock(mutex_);
    claimed_.insert(backupPath);
  }
  void release(const Path& backupPath) {
    const std::lock_guard<std::mutex> lock(mutex_);
    claimed_.erase(backupPath);
  }
  // Whether a name the backup of the file named `name` may take in
  // `backupDirectory` is claimed; the names are only made when there are
  // claims at all.
  bool meetAnyOf(const DataFileName& name, const Path& backupDirectory) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (claimed_.empty()) return false;
    }
    const std::vector<DataFileName> names = backupNamesOf(name);
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(names.begin(), names.end(),
                       [&](const DataFileName& backupName) { return claimed_.contains(backupDirectory / backupName); });
  }

 private:
  std::mutex mutex_;
  std::set<Path> claimed_;
};

// The stages of an input file after it began: its backup copy made durable
// with its group's, then finished in order. Holds the finishing side of the
// run's state; the beginning side stays with the caller.
class InputFileFinishing {
 public:
  using Step = InputFileStep;

  InputFileFinishing(RunState& run, EarlierRunLeftovers& leftovers, BackupNameClaims& claims, bool backupsNeedFlush)
      : run_(run),
        leftovers_(leftovers),
        claims_(claims),
        mergeDirectory_(run.settings.mergeDirectory),
        backupDirectory_(run.settings.backupDirectory),
        backupsNeedFlush_(backupsNeedFlush) {}

  static fs::TemporaryFile* fileToMakeDurable(InputFileStep& step) { return step.backupCopy.get(); }

  static void failedToMakeDurable(InputFileStep& step, std::error_code error) {
    step.outcome = outcome::EndsTheRun{fs::FileSystemError("copy_file", error, {step.file, step.backupPath})};
  }

  static bool endsTheRun(const InputFileStep& step) { return step.endsTheRun(); }

  void beforeFinishing(std::span<InputFileStep> steps) {
    leftovers_.settle();
    std::vector<DataFileName> summaries;
    for (const InputFileStep& step : steps)
      if (step.goesOn() && !step.name->isSummary()) summaries.push_back(step.name->summary());
    run_.pending.recordAhead(summaries);
    if (backupsNeedFlush_) putBackupsInPlaceDurably(steps, backupDirectory_);
  }

  void finish(InputFileStep& step) {
    const bool claimed = step.backupCopy != nullptr;
    const InputFileOutcome outcome = completeInputFile(step, run_);
    if (const auto* end = std::get_if<outcome::EndsTheRun>(&outcome)) throw end->error;
    if (const LeftForRemoval* left = leftForRemoval(outcome)) toRemove_.emplace(step.file, *left);
    if (claimed) claims_.release(step.backupPath);
  }

  void afterFinishing(std::span<InputFileStep> steps) { removeMovedSources(steps, mergeDirectory_); }

  /// What the finished steps left for the removal phase; read once every step finished.
  RemovalList& toRemove() { return toRemove_; }

 private:
  RunState& run_;
  EarlierRunLeftovers& leftovers_;
  BackupNameClaims& claims_;
  const Path& mergeDirectory_;
  const Path& backupDirectory_;
  // On one file system a later rename never reaches the disk without an
  // earlier one, so only a backup directory on another one needs a flush
  // before the inputs move.
  const bool backupsNeedFlush_;
  RemovalList toRemove_;
};

// A probe of the file system's clock that a run killed at once after making
// it left in the input directory: it holds nothing.
void removeLeftoverProbe(const Path& probe, RunState& run) {
  run.console.line();
  run.console.line(
      changeLine("-> removing temporary file " + fs::narrow(probe) + " left by an interrupted run", run.plan.get()));
  if (!run.plan) fs::removeFile(probe);
}

RemovalList mergeInputDirectory(const Path& inputDirectory, EarlierRunLeftovers& leftovers, RunState& run,
                                Executor& executor) {
  const Path& backupDirectory = run.settings.backupDirectory;
  std::vector<ListedEntry> entries;
  bool backupsNeedFlush = false;
  try {
    entries = entriesInNameOrder(inputDirectory);
    // A dry run puts nothing in place, and its backup directory may not exist yet.
    backupsNeedFlush =
        !run.plan && !backupDirectory.empty() && !fs::onOneFileSystem(inputDirectory, backupDirectory);
  } catch (...) {
    leftovers.settle();
    throw;
  }
  // A copy an interrupted run left in the backup directory is put in place
  // before any arrival chooses its backup's name, so that an arrival under
  // the same name finds that name taken and takes the next free one, in a dry
  // run as in the run, however far the steps have come by the time the first
  // group finishes; otherwise the two would race for one name.
  if (leftovers.holdBackupTemporaries()) leftovers.settle();
  BackupNameClaims claims;
  // Steps begin in this thread while earlier ones finish on the executor, so
  // beginning counts apart; only a run that completes reports counts, and by
  // then every begun step has finished.
  BeginningState beginning(run.settings, run.plan.get());
  InputFileFinishing finishing(run, leftovers, claims, backupsNeedFlush);
  StepGroup<InputFileFinishing> group(executor, finishing);
  for (const ListedEntry& listed : entries) {
    const Path& entry = listed.path;
    // A link would bring in whatever it points to, inside these directories or
    // far outside them: it is reported and left alone. Directories and entries
    // that vanished are none of our business.
    fs::EntryKind kind = fs::EntryKind::missing;
    try {
      kind = fs::entryKind(entry, "directory_entry::status", fs::Links::refused);
    } catch (...) {
      // The files before this entry are done with, as one at a time they would be.
      group.finishAll();
      leftovers.settle();
      throw;
    }
    if (kind == fs::EntryKind::symbolicLink) {
      group.finishAll();
      leftovers.settle();
      run.console.line();
      run.console.line("-> skipping symbolic link " + fs::quoted(entry));
      continue;
    }
    if (kind != fs::EntryKind::regularFile) continue;
    if (fs::isClockProbeName(fs::narrow(entry.filename()))) {
      group.finishAll();
      leftovers.settle();
      removeLeftoverProbe(entry, run);
      continue;
    }
    if (listed.name && claims.meetAnyOf(*listed.name, backupDirectory)) group.finishAll();
    InputFileStep step = beginInputFile(listed, beginning);
    if (step.backupCopy) claims.claim(step.backupPath);
    group.add(std::move(step));
  }
  group.finishAll();
  leftovers.settle();
  run.counters += beginning.counters;
  return std::move(finishing.toRemove());
}

// Whether the file under `left.path` is still the one the step examined and,
// for data already merged, still holds the data of its merged copy: a file
// another program put under that name meanwhile is new data.
bool stillAsExamined(fs::InputFile& current, const LeftForRemoval& left, const PlannedChanges* plan) {
  const std::error_code& openError = current.openError();
  // A link, a directory or a FIFO under the name is something else now; any
  // other failure leaves the question open, and the run ends on it.
  if (openError == std::errc::too_many_symbolic_link_levels || openError == std::errc::is_a_directory ||
      openError == fs::notARegularFile())
    return false;
  if (openError) throw fs::FileSystemError("exists", openError, {current.path()});
  if (current.statusWhenOpened().identity != left.identity) return false;
  if (!left.sameDataAs) return true;
  fs::InputFile merged(bytesOf(*left.sameDataAs, plan));
  if (merged.openError()) throw fs::FileSystemError("read", merged.openError(), {*left.sameDataAs});
  return fs::sameContent(current, merged);
}

void removeProcessedFiles(const RemovalList& toRemove, RunState& run) {
  run.console.line();
  run.console.line("-> looking for files to remove...");
  std::vector<DataFileName> summaries;
  for (const auto& [path, left] : toRemove) summaries.push_back(left.name.summary());
  run.pending.recordAhead(summaries);
  // Data found merged already may stand under a name an interrupted run put
  // there and never made durable: made so before its last other copy goes.
  if (!run.plan && std::any_of(toRemove.begin(), toRemove.end(),
                                [](const auto& entry) { return entry.second.sameDataAs.has_value(); }))
    fs::flushDirectory(run.settings.mergeDirectory);
  for (const auto& [path, left] : toRemove) {
    fs::InputFile current(path, fs::Links::refused);
    if (fs::isNotFound(current.openError())) continue;
    if (!stillAsExamined(current, left, run.plan.get())) {
      reportLeftChanged(path, run.console);
      continue;
    }
    run.console.line(changeLine("-> removing " + fs::narrow(path), run.plan.get()));
    // A file left here was not moved (a summary, or data the merge directory
    // already holds), so nothing recorded its run yet; once it is gone, only the
    // list can make the next run rebuild that summary should this one end early.
    run.pending.addBeforeChange(left.name.summary());
    if (run.plan) fs::checkMayChangeEntries(path.parent_path(), "remove", {path});
    if (!run.plan) fs::removeFile(path);
  }
}

// The stages of a summary's rebuild after it began: the new summary made
// durable with its group's, then put in place in order. Holds the finishing
// side of the run's state.
class SummaryFinishing {
 public:
  using Step = SummaryRebuild;

  explicit SummaryFinishing(RunState& run) : run_(run) {}

  static fs::TemporaryFile* fileToMakeDurable(SummaryRebuild& rebuild) { return rebuild.file.get(); }

  static void failedToMakeDurable(SummaryRebuild& rebuild, std::error_code error) {
    rebuild.endsTheRun = fs::FileSystemError("close", error, {rebuild.path});
  }

  static bool endsTheRun(const SummaryRebuild& rebuild) { return rebuild.endsTheRun.has_value(); }

  void beforeFinishing(std::span<SummaryRebuild>) {}

  void finish(SummaryRebuild& rebuild) {
    if (!completeSummaryRebuild(rebuild, run_.console)) stillStale_.push_back(rebuild.summary);
    ++run_.counters.summariesRebuilt;
  }

  void afterFinishing(std::span<SummaryRebuild>) {}

  /// The summaries left stale; read once every rebuild finished.
  const std::vector<DataFileName>& stillStale() const { return stillStale_; }

 private:
  RunState& run_;
  std::vector<DataFileName> stillStale_;
};

void rebuildScheduledSummaries(const Path& mergeDirectory, RunState& run, Executor& executor) {
  run.console.line();
  run.console.line("-> looking for summary files to rebuild...");
  std::set<KilnRunId> runs;
  for (const DataFileName& summary : run.summaries) runs.insert(summary.kilnRun());
  MergeDirectoryIndex index(mergeDirectory, std::move(runs), run.plan.get());
  KilnRunReader reader(executor, run.plan.get());
  RebuildBeginning beginning{index, reader, {}, run.plan.get()};  // counted apart, as the steps of the input are
  SummaryFinishing finishing(run);
  StepGroup<SummaryFinishing> group(executor, finishing);
  for (const DataFileName& summary : run.summaries) group.add(beginSummaryRebuild(summary, beginning));
  group.finishAll();
  run.counters += beginning.counters;
  run.pending.keepOnly(finishing.stillStale());
}

// Marks in the lock file that this run ends with no temporary file of its own
// in the merge directory, so that the next run need not list it to look for
// any. The renames and removals of its temporary files are made durable
// first: a mark that reached the disk before them could, after a power cut,
// stand beside a temporary file whose name came back. On Windows those renames
// are written through already, and a removal of a temporary file is never of
// the only copy of anything (a summary's, the pending list's, or a copy whose
// data stands elsewhere), so one that a power cut undoes leaves a stray file,
// no loss. A mark that cannot be made costs the next run a listing, no more:
// the run's own result stands.
void markCleanEnd(const Path& mergeDirectory, fs::DirectoryLock& lock) noexcept {
  try {
    fs::flushDirectory(mergeDirectory);
    lock.markCleanEnd();
  } catch (const std::exception&) {
  }
}

}  // namespace

std::size_t mostFilesOpenInAPass() {
  // Three groups of arrivals (beginning, flushing, finishing), each arrival
  // with its backup's copy, and a few more: the lock, the pending list, the
  // files of a kiln run being read.
  constexpr std::size_t stages = 3;
  constexpr std::size_t filesPerArrival = 2;
  constexpr std::size_t others = 32;
  return stages * StepGroup<InputFileFinishing>::capacity * filesPerArrival + others;
}

RunCounters runMergePass(const RunSettings& settings, Console& console, Executor& executor,
                         fs::DirectoryLock& mergeDirectoryLock) {
  RunState run(settings, console);
  // A run that ended cleanly left no temporary file in the merge directory.
  // Its mark goes, durably, before anything here can change the directory, so
  // that this run, should it end early, leaves none.
  const bool endedCleanly = mergeDirectoryLock.isHeld() && mergeDirectoryLock.lastRunEndedCleanly();
  if (endedCleanly) mergeDirectoryLock.clearCleanEnd();
  EarlierRunLeftovers leftovers(run, executor,
                                endedCleanly ? EarlierRunLeftovers::MergeDirectory::holdsNoTemporaries
                                             : EarlierRunLeftovers::MergeDirectory::mayHoldTemporaries);
  try {
    removeProcessedFiles(mergeInputDirectory(settings.inputDirectory, leftovers, run, executor), run);
    rebuildScheduledSummaries(settings.mergeDirectory, run, executor);
  } catch (...) {
    run.pending.withdrawUnneeded();
    throw;
  }
  // A step that failed may have left its temporary file behind, when even its
  // removal failed; the next run looks for it.
  if (mergeDirectoryLock.isHeld() && run.counters.filesLeftByErrors == 0 && run.counters.summariesKeptStale == 0 &&
      !leftovers.keptMergeTemporaries())
    markCleanEnd(settings.mergeDirectory, mergeDirectoryLock);
  return run.counters;
}

}  // namespace mcmerge
