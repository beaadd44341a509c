#include "merge/merge_input_file.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/mc_file_id.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "merge/name_state.h"
#include "merge/package_raise.h"

namespace mcmerge {
namespace {

using fs::Path;

// Every name the file may take holds other data: a property of this file,
// which stays for the operator to look at, not of the merge directory.
[[noreturn]] void failNameTaken(const std::string& operation, const Path& file, const Path& target) {
  throw fs::FileSystemError(operation, std::make_error_code(std::errc::file_exists), {file, target},
                            fs::FileSystemError::Side::source);
}

// The name and every raised name of the file hold other data. The error line
// names one path; the line after it names the package numbers tried.
class EveryNameTaken : public fs::FileSystemError {
 public:
  EveryNameTaken(const std::string& operation, const Path& file, const Path& target, std::string triedLine)
      : fs::FileSystemError(operation, std::make_error_code(std::errc::file_exists), {file, target},
                            fs::FileSystemError::Side::source),
        triedLine_(std::move(triedLine)) {}
  const std::string& triedLine() const { return triedLine_; }

 private:
  std::string triedLine_;
};

[[noreturn]] void failEveryNameTaken(const std::string& operation, const Path& file, const Path& target,
                                     const std::string& name) {
  const McFileId id(fs::fromNarrow(name));
  std::string line = "-> tried package numbers ";
  for (const std::string& tried : backupNamesOf(name)) {
    if (tried != name) line += ", ";
    line += tried.substr(5, 3);  // K_RRRPPP.mc
  }
  line += " of kiln " + std::to_string(id.kiln) + ", run " + std::to_string(id.run) + ": each holds other data";
  throw EveryNameTaken(operation, file, target, line);
}

void reportGone(const Path& file, Console& console) {
  console.line("-> " + fs::narrow(file) + " is gone: another program took it");
}

void reportHeldForWriting(const Path& file, Console& console, RunCounters& counters) {
  ++counters.filesHeldBack;
  console.line("-> " + fs::narrow(file) +
               " is open for writing in another program, so leaving it in the input directory for the next run");
}

// Windows refuses to open, read or move a file that another program holds
// open without sharing it: most often the meter still writing it.
void reportInUse(const Path& file, Console& console, RunCounters& counters) {
  ++counters.filesHeldBack;
  console.line("-> " + fs::narrow(file) +
               " is in use by another program, so leaving it in the input directory for the next run");
}

void reportLeftByError(const Path& file, const std::string& message, Console& console, RunCounters& counters,
                       const std::string& detail = {}) {
  console.urgentLine(errorLine(message));
  if (!detail.empty()) console.line(detail);
  console.line("-> leaving " + fs::narrow(file.filename()) + " in the input directory for the next run");
  ++counters.filesLeftByErrors;
  counters.namesLeftByErrors.push_back(fs::narrow(file.filename()));
}

// Runs one half of the step. A failure that concerns this file alone is
// reported and ends the step; one of a destination would strike every later
// file too and ends the run, so it is raised.
template <class Half>
void withFailuresOfTheFile(const Path& file, Console& console, RunCounters& counters, Half half) {
  try {
    half();
  } catch (const SameFileError& error) {
    reportLeftByError(file, error.what(), console, counters);
  } catch (const EveryNameTaken& error) {
    reportLeftByError(file, error.what(), console, counters, error.triedLine());
  } catch (const fs::FileSystemError& error) {
    if (error.side() != fs::FileSystemError::Side::source) throw;
    if (fs::isNotFound(error.code()) && error.operation() == "rename") {
      reportGone(file, console);
    } else if (fs::isInUseByAnotherProgram(error.code())) {
      reportInUse(file, console, counters);
    } else {
      reportLeftByError(file, error.what(), console, counters);
    }
  }
}

// Where the file goes in the merge directory: its own name when free; else, when
// any of its raised names already holds its data, that name (it was merged
// before, wherever a free name may have opened up since); else the first free
// raised name. Nothing when every name is taken by other data.
std::optional<std::pair<Path, NameState>> findMergeName(fs::InputFile& source, const Path& mergeDirectory,
                                                        const std::string& name, const PlannedChanges* plan) {
  const Path ownPath = mergeDirectory / source.path().filename();
  const NameState ownState = nameState(source, ownPath, plan);
  if (ownState != NameState::takenByOtherData) return std::pair{ownPath, ownState};
  std::optional<Path> firstFree;
  for (const std::string& candidate : raisedNameCandidates(name)) {
    const Path candidatePath = mergeDirectory / fs::fromNarrow(candidate);
    const NameState state = nameState(source, candidatePath, plan);
    if (state == NameState::holdsSameData) return std::pair{candidatePath, state};
    if (state == NameState::free && !firstFree) firstFree = candidatePath;
  }
  if (!firstFree) return std::nullopt;
  return std::pair{*firstFree, NameState::free};
}

enum class MoveOutcome { moved, alreadyMerged, left };

// Moves a data file into the merge directory. A file whose content already
// stands there (sent twice, or left behind by an interrupted move) is not moved
// again, so its boards are not counted twice; the caller's removal phase then
// deletes it from the input directory, and `sameDataAs` names the merged copy.
MoveOutcome moveIntoMergeDirectory(const McFileId& id, const std::string& name, fs::InputFile& source,
                                   Path& sameDataAs, bool& sourceAwaitsRemoval, RunState& run) {
  const Path& file = source.path();
  const Path mergeDirectory = fs::fromNarrow(run.settings.outputDir);
  const Path ownPath = mergeDirectory / file.filename();
  const auto found = findMergeName(source, mergeDirectory, name, run.plan.get());
  if (!found) failEveryNameTaken("rename", file, ownPath, name);
  const auto& [target, state] = *found;
  if (state == NameState::holdsSameData) {
    run.console.line("-> WARNING: file " + fs::narrow(target) + " already holds the same data, so not moving " + name);
    sameDataAs = target;
    return MoveOutcome::alreadyMerged;
  }
  if (target != ownPath) {
    run.console.line("-> WARNING: file " + fs::narrow(ownPath) + " already exists, so increasing the package number: " +
                     fs::narrow(target.filename()));
    ++run.counters.duplicatePackages;
  }
  run.console.line(changeLine("-> moving " + name + " to " + fs::narrow(target), run.plan.get()));
  run.pending.addBeforeChange(id.summaryId());
  // A dry run takes the name for the later files, and moves nothing.
  if (run.plan) run.plan->put(target, file);
  // The name was free a moment ago; should another program take it now, the
  // move still refuses to replace it.
  switch (run.plan ? fs::MoveResult::moved : fs::moveOrCopyAcross(source, target)) {
    case fs::MoveResult::targetTaken:
      failNameTaken("rename", file, target);
    case fs::MoveResult::sourceChanged:
      reportLeftChanged(file, run.console);
      return MoveOutcome::left;
    case fs::MoveResult::sourceHeldForWriting:
      reportHeldForWriting(file, run.console, run.counters);
      return MoveOutcome::left;
    case fs::MoveResult::copiedAcross:
      sourceAwaitsRemoval = true;
      break;
    case fs::MoveResult::moved:
      break;
  }
  ++run.counters.filesMoved;
  return MoveOutcome::moved;
}

// Backs the file up under its own name or, when that holds other data, under
// the first name of its raise cycle that is free or holds its data already,
// so that no backup ever replaces another. A summary that came in with the
// data has its own name only: it is rebuilt from the data, and a raised name
// would make it look like data. False when the file changed while it was
// copied. The copy made, if any, waits in the step for its flush.
bool backUp(InputFileStep& step, const std::string& name, const RunSettings& settings, PlannedChanges* plan) {
  const Path backupDirectory = fs::fromNarrow(settings.backupDir);
  const Path ownPath = backupDirectory / step.file.filename();
  step.lines.line(changeLine("-> backup " + name + " to " + fs::narrow(ownPath), plan));
  for (const std::string& candidateName : backupNamesOf(name)) {
    // Nearly every file takes its own name, so the others become paths only when tried.
    const Path candidate = candidateName == name ? ownPath : backupDirectory / fs::fromNarrow(candidateName);
    const NameState state = nameState(*step.source, candidate, plan);
    if (state == NameState::takenByOtherData) continue;
    if (candidateName != name) {
      step.lines.line("-> WARNING: backup " + fs::narrow(ownPath) + " holds other data, so backing up as " +
                      candidateName);
    }
    if (state == NameState::holdsSameData) {
      step.lines.line("-> " + fs::narrow(candidate) + " already holds the same data");
      return true;
    }
    step.backupPath = candidate;
    if (plan) {
      // Taken at once: the next file's backup sees it as a run would once this one's copy is in place.
      plan->put(candidate, step.file);
      step.backupPlanned = true;
      return true;
    }
    auto copy = std::make_unique<fs::TemporaryFile>();
    if (fs::copyUnfinished(*step.source, candidate, *copy) == fs::CopyResult::sourceChanged) return false;
    step.backupCopy = std::move(copy);
    return true;
  }
  if (step.id->isSummary()) {
    step.lines.line("-> WARNING: backup " + fs::narrow(ownPath) + " holds another summary, so not backing up " + name +
                    "; summaries are rebuilt from the data");
    return true;
  }
  failEveryNameTaken("copy_file", step.file, ownPath, name);
}

// Whether a program still holds the file open for writing, said when it
// does; the first time in a run the system cannot tell, says that instead:
// then only the settle time holds such files back.
bool heldForWriting(const fs::InputFile& source, BeginningState& beginning, Console& console) {
  std::error_code cannotTell;
  if (source.heldForWriting(cannotTell)) {
    reportHeldForWriting(source.path(), console, beginning.counters);
    return true;
  }
  if (cannotTell && !beginning.writersUnknownSaid) {
    console.line("-> WARNING: cannot tell whether another program has " + fs::narrow(source.path()) +
                 " open for writing (" + cannotTell.message() + "), so in this run only --settle=" +
                 std::to_string(beginning.settings.settleSeconds) + " holds back files still being written");
    beginning.writersUnknownSaid = true;
  }
  return false;
}

void putBackupInPlace(InputFileStep& step) {
  if (fs::putCopyInPlace(*step.backupCopy, *step.source, step.backupPath) == fs::CopyResult::targetTaken) {
    // Another program took the name a moment ago: never replace it.
    failNameTaken("copy_file", step.file, step.backupPath);
  }
}

// The first half proper, for a file with a data file name.
void beginOpenedFile(InputFileStep& step, BeginningState& beginning) {
  const RunSettings& settings = beginning.settings;
  const Path& file = step.file;
  // Everything the step does to the file goes through this one opening, so a
  // file that cannot be read is never moved unread, and what is compared, copied
  // and moved is the file examined, not whatever takes its name meanwhile.
  step.source = std::make_unique<fs::InputFile>(file, fs::Links::refused);
  fs::InputFile& source = *step.source;
  if (fs::isNotFound(source.openError())) {
    reportGone(file, step.lines);
    return;
  }
  if (fs::isInUseByAnotherProgram(source.openError())) {
    reportInUse(file, step.lines, beginning.counters);
    return;
  }
  if (source.openError()) {
    throw fs::FileSystemError("open", source.openError(), {file}, fs::FileSystemError::Side::source);
  }
  const fs::Settling settling = settings.settleSeconds == 0
                                     ? fs::Settling::settled
                                     : source.settlingWithin(std::chrono::seconds(settings.settleSeconds));
  if (settling != fs::Settling::settled) {
    const std::string seen = settling == fs::Settling::writtenRecently
                                 ? " was last written less than "
                                 : " is dated ahead of this computer's clock and was changed less than ";
    step.lines.line("-> " + fs::narrow(file) + seen + std::to_string(settings.settleSeconds) +
                    " seconds ago, so leaving it in the input directory for the next run");
    ++beginning.counters.filesHeldBack;
    return;
  }
  // Before the backup: a file still being written is not copied either.
  if (heldForWriting(source, beginning, step.lines)) return;
  if (!settings.backupDir.empty() && !backUp(step, fs::narrow(file.filename()), settings, beginning.plan)) {
    reportLeftChanged(file, step.lines);
    return;
  }
  step.goesOn = true;
}

// The second half proper.
std::optional<LeftForRemoval> completeOpenedFile(InputFileStep& step, RunState& run) {
  fs::InputFile& source = *step.source;
  const Path& file = step.file;
  if (step.backupCopy) {
    if (!step.backupPlacedAhead) {
      putBackupInPlace(step);
    } else if (*step.backupPlacedAhead) {
      std::rethrow_exception(*step.backupPlacedAhead);
    }
  }
  if (step.backupCopy || step.backupPlanned) ++run.counters.backupsCreated;

  std::optional<LeftForRemoval> leftForRemoval = LeftForRemoval{file, source.statusWhenOpened().identity, {}};
  if (!step.id->isSummary()) {
    Path sameDataAs;
    switch (moveIntoMergeDirectory(*step.id, fs::narrow(file.filename()), source, sameDataAs,
                                   step.sourceAwaitsRemoval, run)) {
      case MoveOutcome::left:
        return std::nullopt;
      case MoveOutcome::moved:
        leftForRemoval.reset();
        break;
      case MoveOutcome::alreadyMerged:
        leftForRemoval->sameDataAs = sameDataAs;
        break;
    }
  }

  const McFileId summary = step.id->summaryId();
  run.console.line("-> scheduling summary file " + fs::quoted(summary.path) +
                   " to be rebuilt once all .mc files are copied");
  run.summaries.insert(summary);
  return leftForRemoval;
}

}  // namespace

void reportLeftChanged(const Path& file, Console& console) {
  console.line("-> WARNING: " + fs::narrow(file) +
               " changed during the run, so leaving it in the input directory for the next run");
}

std::vector<std::string> backupNamesOf(const std::string& fileName) {
  const std::optional<McFileId> id = McFileId::fromPath(fs::fromNarrow(fileName));
  if (!id) return {};
  std::vector<std::string> names{fileName};
  if (!id->isSummary()) {
    for (std::string& raised : raisedNameCandidates(fileName)) names.push_back(std::move(raised));
  }
  return names;
}

InputFileStep beginInputFile(const Path& file, BeginningState& beginning) {
  InputFileStep step(file);
  step.lines.line();
  // The one line that shows every name the input holds: a tab in it is shown
  // escaped too, unlike the tabs of the tool's own lines.
  step.lines.line("-> found " + fs::printable(fs::narrow(file)));
  step.id = McFileId::fromPath(file);
  if (!step.id) {
    step.lines.line("-> skipping invalid file " + fs::quoted(file.filename()));
    return step;
  }
  step.lines.line("-> " + step.id->describe());
  try {
    withFailuresOfTheFile(file, step.lines, beginning.counters, [&] { beginOpenedFile(step, beginning); });
  } catch (...) {
    step.endsTheRun = std::current_exception();
  }
  return step;
}

std::optional<LeftForRemoval> completeInputFile(InputFileStep& step, RunState& run) {
  step.lines.release(run.console);
  if (step.endsTheRun) std::rethrow_exception(step.endsTheRun);
  std::optional<LeftForRemoval> left;
  if (step.goesOn) {
    withFailuresOfTheFile(step.file, run.console, run.counters, [&] { left = completeOpenedFile(step, run); });
  }
  if (!step.sourceAwaitsRemoval) step.source.reset();
  step.backupCopy.reset();
  return left;
}

void putBackupsInPlaceDurably(std::span<InputFileStep> steps, const Path& backupDirectory) {
  InputFileStep* firstPlaced = nullptr;
  for (InputFileStep& step : steps) {
    if (!step.goesOn || step.endsTheRun || !step.backupCopy) continue;
    try {
      putBackupInPlace(step);
      step.backupPlacedAhead = std::exception_ptr();
      if (!firstPlaced) firstPlaced = &step;
    } catch (const fs::FileSystemError& error) {
      step.backupPlacedAhead = std::current_exception();
      // One that ends the run ends it at this step: the later ones never come.
      if (error.side() != fs::FileSystemError::Side::source) break;
    } catch (...) {
      step.backupPlacedAhead = std::current_exception();
    }
  }
  if (!firstPlaced) return;
  try {
    fs::flushDirectory(backupDirectory);
  } catch (...) {
    firstPlaced->backupPlacedAhead = std::current_exception();
  }
}

void removeMovedSources(std::span<InputFileStep> steps, const Path& mergeDirectory) {
  if (std::none_of(steps.begin(), steps.end(), [](const InputFileStep& step) { return step.sourceAwaitsRemoval; }))
    return;
  fs::flushDirectory(mergeDirectory);
  for (InputFileStep& step : steps) {
    if (!step.sourceAwaitsRemoval) continue;
    step.sourceAwaitsRemoval = false;
    fs::removeMovedSource(*step.source);
    step.source.reset();
  }
}

}  // namespace mcmerge
