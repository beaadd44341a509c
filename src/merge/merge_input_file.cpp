#include "merge/merge_input_file.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/data_file_name.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "merge/name_state.h"
#include "merge/package_raise.h"

namespace mcmerge {
namespace {

using fs::Path;
using namespace outcome;

// Every name the file may take holds other data: a property of this file,
// which stays for the operator to look at, not of the merge directory.
LeftByError nameTaken(const std::string& operation, const Path& file, const Path& target) {
  return {fs::fileSystemErrorText(operation, std::make_error_code(std::errc::file_exists), {file, target}), {}};
}

// The name and every raised name of the file hold other data. The error line
// names one path; the line after it names the package numbers tried.
LeftByError everyNameTaken(const std::string& operation, const Path& file, const Path& target,
                           const DataFileName& name) {
  std::string line = "-> tried package numbers ";
  for (const DataFileName& tried : backupNamesOf(name)) {
    if (tried != name) line += ", ";
    line += tried.packageDigits();
  }
  line += " of kiln " + std::to_string(name.kiln()) + ", run " + std::to_string(name.run()) + ": each holds other data";
  return {nameTaken(operation, file, target).message, line};
}

LeftByError sameFile(const fs::InputFile& source, const Path& path) {
  // Appended rather than `"\"" + text`: GCC 12's optimiser warns falsely on that form.
  std::string message = "\"";
  message += fs::narrow(source.path());
  message += "\" and \"";
  message += fs::narrow(path);
  message += "\" are the same file";
  return {std::move(message), {}};
}

template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};
// Spelled out for Clang 14 (the fuzzing build), which deduces no aggregate's arguments.
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// The line of a file held back, shown as `shownFile`.
std::string heldBackLine(const HeldBack& held, const std::string& shownFile) {
  const std::string leaving = ", so leaving it in the input directory for the next run";
  switch (held.why) {
    case HeldBack::Why::writtenRecently:
      return "-> " + shownFile + " was last written less than " + std::to_string(held.settleSeconds) + " seconds ago" +
             leaving;
    case HeldBack::Why::datedAhead:
      return "-> " + shownFile + " is dated ahead of this computer's clock and was changed less than " +
             std::to_string(held.settleSeconds) + " seconds ago" + leaving;
    case HeldBack::Why::datedAheadOfFileSystemClock:
      return "-> " + shownFile + " is dated ahead of its file system's clock and was changed less than " +
             std::to_string(held.settleSeconds) + " seconds ago" + leaving;
    case HeldBack::Why::openForWriting:
      return "-> " + shownFile + " is open for writing in another program" + leaving;
    case HeldBack::Why::inUse:
      // Windows refuses to open, read or move a file that another program holds
      // open without sharing it: most often the meter still writing it.
      break;
  }
  return "-> " + shownFile + " is in use by another program" + leaving;
}

// Writes what the operator reads of an outcome that leaves `file` where it
// is, and counts it; the outcomes of a file taken in are told as they happen,
// and the one that ends the run by the entry's error line.
void reportOutcome(const InputFileOutcome& outcome, const Path& file, Console& console, RunCounters& counters) {
  const std::string shownFile = fs::narrow(file);
  const std::string name = fs::narrow(file.filename());
  const auto told = Overloaded{
      [&](const Skipped&) { console.line("-> skipping invalid file " + fs::quoted(std::string_view(name))); },
      [&](const LeftChanged&) { reportLeftChanged(file, console); },
      [&](const Gone&) { console.line("-> " + shownFile + " is gone: another program took it"); },
      [&](const HeldBack& held) {
        ++counters.filesHeldBack;
        console.line(heldBackLine(held, shownFile));
      },
      [&](const LeftByError& error) {
        console.urgentLine(errorLine(error.message));
        // The explanation is part of the error: a quiet run shows it with it.
        if (!error.detail.empty()) console.urgentLine(error.detail);
        console.line("-> leaving " + name + " in the input directory for the next run");
        ++counters.filesLeftByErrors;
        counters.namesLeftByErrors.push_back(name);
      },
      [](const Moved&) {},
      [](const AlreadyMerged&) {},
      [](const SummaryArrived&) {},
      [](const EndsTheRun&) {},
  };
  std::visit(told, outcome);
}

// A failure of the file system met by one half of the step. One that concerns
// this file alone leaves the file where it is while the run goes on; one of a
// destination would strike every later file too, and ends the run.
InputFileOutcome outcomeOfFailure(const fs::FileSystemError& error) {
  if (error.side() != fs::FileSystemError::Side::source) return EndsTheRun{error};
  if (fs::isInUseByAnotherProgram(error.code())) return HeldBack{HeldBack::Why::inUse};
  return LeftByError{error.what(), {}};
}

// Runs one half of the step, which returns its outcome, if it comes to one.
template <class Half>
auto withFailuresOfTheFile(Half half) -> decltype(half()) {
  try {
    return half();
  } catch (const fs::FileSystemError& error) {
    return outcomeOfFailure(error);
  }
}

// Where the file goes in the merge directory: its own name when free; else, when
// any of its raised names already holds its data, that name (it was merged
// before, wherever a free name may have opened up since); else the first free
// raised name. Nothing when every name is taken by other data; the file
// itself under a name, when met on the way.
std::optional<std::pair<DataFileName, NameState>> findMergeName(fs::InputFile& source, const Path& mergeDirectory,
                                                                const DataFileName& name, const PlannedChanges* plan) {
  const NameState ownState = nameState(source, mergeDirectory / name, plan);
  if (ownState != NameState::takenByOtherData) return std::pair{name, ownState};
  std::optional<DataFileName> firstFree;
  for (const DataFileName& candidate : raisedNameCandidates(name)) {
    const NameState state = nameState(source, mergeDirectory / candidate, plan);
    if (state == NameState::holdsSameData || state == NameState::sameFile) return std::pair{candidate, state};
    if (state == NameState::free && !firstFree) firstFree = candidate;
  }
  if (!firstFree) return std::nullopt;
  return std::pair{*firstFree, NameState::free};
}

// Moves a data file into the merge directory. A file whose content already
// stands there (sent twice, or left behind by an interrupted move) is not moved
// again, so its boards are not counted twice; the caller's removal phase then
// deletes it from the input directory.
InputFileOutcome moveIntoMergeDirectory(InputFileStep& step, RunState& run) {
  fs::InputFile& source = *step.source;
  const Path& file = source.path();
  const DataFileName& name = *step.name;
  const Path& mergeDirectory = run.settings.mergeDirectory;
  const Path ownPath = mergeDirectory / name;
  const auto found = findMergeName(source, mergeDirectory, name, run.plan.get());
  if (!found) return everyNameTaken("rename", file, ownPath, name);
  const auto& [targetName, state] = *found;
  const Path target = mergeDirectory / targetName;
  if (state == NameState::sameFile) return sameFile(source, target);
  if (state == NameState::holdsSameData) {
    run.console.line("-> WARNING: file " + fs::narrow(target) + " already holds the same data, so not moving " +
                     name.text());
    return AlreadyMerged{{file, name, source.statusWhenOpened().identity, target}};
  }
  if (targetName != name) {
    run.console.line("-> WARNING: file " + fs::narrow(ownPath) + " already exists, so increasing the package number: " +
                     targetName.text());
    ++run.counters.duplicatePackages;
  }
  run.console.line(changeLine("-> moving " + name.text() + " to " + fs::narrow(target), run.plan.get()));
  run.pending.addBeforeChange(name.summary());
  // A dry run takes the name for the later files, and moves nothing; it
  // fails where a rename on one file system would: on an entry the choice
  // took for none (a dangling link), or in a directory it may not change.
  if (run.plan) {
    if (fs::entryKind(target, "exists", fs::Links::refused) != fs::EntryKind::missing)
      return nameTaken("rename", file, target);
    for (const Path& directory : {file.parent_path(), mergeDirectory})
      fs::checkMayChangeEntries(directory, "rename", {file, target});
    run.plan->put(target, file);
  }
  // The name was free a moment ago; should another program take it now, the
  // move still refuses to replace it.
  switch (run.plan ? fs::MoveResult::moved : fs::moveOrCopyAcross(source, target)) {
    case fs::MoveResult::targetTaken:
      return nameTaken("rename", file, target);
    case fs::MoveResult::sourceChanged:
      return LeftChanged{};
    case fs::MoveResult::sourceHeldForWriting:
      return HeldBack{HeldBack::Why::openForWriting};
    case fs::MoveResult::sourceGone:
      return Gone{};
    case fs::MoveResult::copiedAcross:
      step.sourceAwaitsRemoval = true;
      break;
    case fs::MoveResult::moved:
      break;
  }
  ++run.counters.filesMoved;
  return Moved{};
}

// Backs the file up under its own name or, when that holds other data, under
// the first name of its raise cycle that is free or holds its data already,
// so that no backup ever replaces another. A summary that came in with the
// data has its own name only: it is rebuilt from the data, and a raised name
// would make it look like data. The copy made, if any, waits in the step for
// its flush. Returns what stopped the step, if anything.
std::optional<InputFileOutcome> backUp(InputFileStep& step, const RunSettings& settings, PlannedChanges* plan) {
  const Path& backupDirectory = settings.backupDirectory;
  const DataFileName& name = *step.name;
  const Path ownPath = backupDirectory / name;
  step.lines.line(changeLine("-> backup " + name.text() + " to " + fs::narrow(ownPath), plan));
  for (const DataFileName& candidateName : backupNamesOf(name)) {
    // Nearly every file takes its own name, so the others become paths only when tried.
    const Path candidate = candidateName == name ? ownPath : backupDirectory / candidateName;
    const NameState state = nameState(*step.source, candidate, plan);
    if (state == NameState::takenByOtherData) continue;
    if (state == NameState::sameFile) return sameFile(*step.source, candidate);
    if (candidateName != name) {
      step.lines.line("-> WARNING: backup " + fs::narrow(ownPath) + " holds other data, so backing up as " +
                      candidateName.text());
    }
    if (state == NameState::holdsSameData) {
      step.lines.line("-> " + fs::narrow(candidate) + " already holds the same data");
      return std::nullopt;
    }
    step.backupPath = candidate;
    if (plan) {
      fs::checkMayChangeEntries(backupDirectory, "copy_file", {step.file, candidate});
      // The copy would never be put in place over an entry the choice took for none.
      if (fs::entryKind(candidate, "exists", fs::Links::refused) != fs::EntryKind::missing)
        return nameTaken("copy_file", step.file, candidate);
      // Taken at once: the next file's backup sees it as a run would once this one's copy is in place.
      plan->put(candidate, step.file);
      step.backupPlanned = true;
      return std::nullopt;
    }
    auto copy = std::make_unique<fs::TemporaryFile>();
    if (fs::copyUnfinished(*step.source, candidate, *copy) == fs::CopyResult::sourceChanged) return LeftChanged{};
    step.backupCopy = std::move(copy);
    return std::nullopt;
  }
  if (name.isSummary()) {
    step.lines.line("-> WARNING: backup " + fs::narrow(ownPath) + " holds another summary, so not backing up " +
                    name.text() + "; summaries are rebuilt from the data");
    return std::nullopt;
  }
  return everyNameTaken("copy_file", step.file, ownPath, name);
}

// Whether a program still holds the file open for writing; the first time in
// a run the system cannot tell, says so: then only the settle time holds such
// files back.
bool heldForWriting(const fs::InputFile& source, BeginningState& beginning, Console& console) {
  std::error_code cannotTell;
  if (source.heldForWriting(cannotTell)) return true;
  if (cannotTell && !beginning.writersUnknownSaid) {
    console.line("-> WARNING: cannot tell whether another program has " + fs::narrow(source.path()) +
                 " open for writing (" + cannotTell.message() + "), so in this run only --settle=" +
                 std::to_string(beginning.settings.settleSeconds) + " holds back files still being written");
    beginning.writersUnknownSaid = true;
  }
  return false;
}

// The clock the settle time is judged by, read when the first file is judged:
// that of the input directory's file system, where a probe can be made there,
// so that a share or a card whose clock is apart from this computer's holds a
// fresh file all the same. A dry run changes nothing, so makes no probe, and
// judges by this computer's clock; so does a run that cannot make one, and it
// says so once.
const fs::SettleClock& settleClock(BeginningState& beginning, Console& console) {
  if (beginning.settleClock) return *beginning.settleClock;
  if (beginning.plan) return beginning.settleClock.emplace();
  const Path& inputDirectory = beginning.settings.inputDirectory;
  std::error_code error;
  const fs::SettleClock& clock = beginning.settleClock.emplace(inputDirectory, error);
  if (error) {
    console.line("-> WARNING: cannot read the clock of the file system that holds " + fs::narrow(inputDirectory) +
                 " (" + error.message() + "), so in this run --settle=" +
                 std::to_string(beginning.settings.settleSeconds) + " judges files by this computer's clock");
  }
  return clock;
}

// Returns what stopped the step, if anything.
std::optional<InputFileOutcome> putBackupInPlace(InputFileStep& step) {
  // Another program took the name a moment ago: never replace it.
  if (fs::putCopyInPlace(*step.backupCopy, *step.source, step.backupPath) == fs::CopyResult::targetTaken)
    return nameTaken("copy_file", step.file, step.backupPath);
  return std::nullopt;
}

// The first half proper, for a file with a data file name. Returns the
// outcome it comes to, none when the step goes on.
std::optional<InputFileOutcome> beginOpenedFile(InputFileStep& step, BeginningState& beginning) {
  const RunSettings& settings = beginning.settings;
  const Path& file = step.file;
  // Everything the step does to the file goes through this one opening, so a
  // file that cannot be read is never moved unread, and what is compared, copied
  // and moved is the file examined, not whatever takes its name meanwhile.
  step.source = std::make_unique<fs::InputFile>(file, fs::Links::refused);
  fs::InputFile& source = *step.source;
  if (fs::isNotFound(source.openError())) return Gone{};
  if (fs::isInUseByAnotherProgram(source.openError())) return HeldBack{HeldBack::Why::inUse};
  if (source.openError()) return LeftByError{fs::fileSystemErrorText("open", source.openError(), {file}), {}};
  if (settings.settleSeconds > 0) {
    const fs::SettleClock& clock = settleClock(beginning, step.lines);
    switch (source.settlingWithin(std::chrono::seconds(settings.settleSeconds), clock)) {
      case fs::Settling::settled:
        break;
      case fs::Settling::writtenRecently:
        return HeldBack{HeldBack::Why::writtenRecently, settings.settleSeconds};
      case fs::Settling::datedAheadChangedRecently:
        return HeldBack{clock.isFileSystems() ? HeldBack::Why::datedAheadOfFileSystemClock : HeldBack::Why::datedAhead,
                        settings.settleSeconds};
    }
  }
  // Before the backup: a file still being written is not copied either.
  if (heldForWriting(source, beginning, step.lines)) return HeldBack{HeldBack::Why::openForWriting};
  if (settings.backupDirectory.empty()) return std::nullopt;
  return backUp(step, settings, beginning.plan);
}

// The second half proper.
InputFileOutcome completeOpenedFile(InputFileStep& step, RunState& run) {
  fs::InputFile& source = *step.source;
  const Path& file = step.file;
  if (step.backupCopy) {
    const std::optional<InputFileOutcome> stopped =
        step.backupPlacedAhead ? step.backupPlacedAhead->stopped : putBackupInPlace(step);
    if (stopped) return *stopped;
  }
  if (step.backupCopy || step.backupPlanned) ++run.counters.backupsCreated;

  InputFileOutcome outcome = SummaryArrived{{file, *step.name, source.statusWhenOpened().identity, {}}};
  if (!step.name->isSummary()) {
    outcome = moveIntoMergeDirectory(step, run);
    if (!std::holds_alternative<Moved>(outcome) && !std::holds_alternative<AlreadyMerged>(outcome)) return outcome;
  }

  const DataFileName summary = step.name->summary();
  run.console.line("-> scheduling summary file " + fs::quoted(std::string_view(summary.text())) +
                   " to be rebuilt once all .mc files are copied");
  run.summaries.insert(summary);
  return outcome;
}

}  // namespace

void reportLeftChanged(const Path& file, Console& console) {
  console.line("-> WARNING: " + fs::narrow(file) +
               " changed during the run, so leaving it in the input directory for the next run");
}

std::vector<DataFileName> backupNamesOf(const DataFileName& name) {
  std::vector<DataFileName> names{name};
  if (!name.isSummary()) {
    for (DataFileName& raised : raisedNameCandidates(name)) names.push_back(std::move(raised));
  }
  return names;
}

InputFileStep beginInputFile(const ListedEntry& entry, BeginningState& beginning) {
  InputFileStep step(entry);
  const Path& file = step.file;
  step.lines.line();
  // The one line that shows every name the input holds: a tab in it is shown
  // escaped too, unlike the tabs of the tool's own lines.
  step.lines.line("-> found " + fs::printable(fs::narrow(file)));
  if (step.name) {
    step.lines.line("-> " + step.name->describe());
    step.outcome = withFailuresOfTheFile([&] { return beginOpenedFile(step, beginning); });
  } else {
    step.outcome = Skipped{};
  }
  if (step.outcome) reportOutcome(*step.outcome, file, step.lines, beginning.counters);
  return step;
}

InputFileOutcome completeInputFile(InputFileStep& step, RunState& run) {
  step.lines.release(run.console);
  if (step.outcome) return std::move(*step.outcome);
  InputFileOutcome outcome = withFailuresOfTheFile([&] { return completeOpenedFile(step, run); });
  reportOutcome(outcome, step.file, run.console, run.counters);
  if (!step.sourceAwaitsRemoval) step.source.reset();
  step.backupCopy.reset();
  return outcome;
}

void putBackupsInPlaceDurably(std::span<InputFileStep> steps, const Path& backupDirectory) {
  InputFileStep* firstPlaced = nullptr;
  for (InputFileStep& step : steps) {
    if (!step.goesOn() || !step.backupCopy) continue;
    std::optional<InputFileOutcome> stopped = withFailuresOfTheFile([&] { return putBackupInPlace(step); });
    const bool endsTheRun = stopped && std::holds_alternative<EndsTheRun>(*stopped);
    step.backupPlacedAhead = InputFileStep::PlacedAhead{std::move(stopped)};
    if (!step.backupPlacedAhead->stopped && !firstPlaced) firstPlaced = &step;
    // One that ends the run ends it at this step: the later ones never come.
    if (endsTheRun) break;
  }
  if (!firstPlaced) return;
  try {
    fs::flushDirectory(backupDirectory);
  } catch (const fs::FileSystemError& error) {
    firstPlaced->backupPlacedAhead->stopped = EndsTheRun{error};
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
