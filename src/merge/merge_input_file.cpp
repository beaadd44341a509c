#include "merge/merge_input_file.h"

#include <chrono>
#include <optional>
#include <stdexcept>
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

// Where the file goes in the merge directory: its own name when free; else, when
// any of its raised names already holds its data, that name (it was merged
// before, wherever a free name may have opened up since); else the first free
// raised name. Nothing when every name is taken by other data.
std::optional<std::pair<Path, NameState>> findMergeName(fs::InputFile& source, const Path& mergeDirectory,
                                                        const std::string& name) {
  const Path ownPath = mergeDirectory / source.path().filename();
  const NameState ownState = nameState(source, ownPath);
  if (ownState != NameState::takenByOtherData) return std::pair{ownPath, ownState};
  std::optional<Path> firstFree;
  for (const std::string& candidate : raisedNameCandidates(name)) {
    const Path candidatePath = mergeDirectory / fs::fromNarrow(candidate);
    const NameState state = nameState(source, candidatePath);
    if (state == NameState::holdsSameData) return std::pair{candidatePath, state};
    if (state == NameState::free && !firstFree) firstFree = candidatePath;
  }
  if (!firstFree) return std::nullopt;
  return std::pair{*firstFree, NameState::free};
}

enum class MoveOutcome { moved, alreadyMerged, leftChanged };

// Moves a data file into the merge directory. A file whose content already
// stands there (sent twice, or left behind by an interrupted move) is not moved
// again, so its boards are not counted twice; the caller's removal phase then
// deletes it from the input directory, and `sameDataAs` names the merged copy.
MoveOutcome moveIntoMergeDirectory(const McFileId& id, const std::string& name, fs::InputFile& source,
                                   Path& sameDataAs, RunState& run) {
  const Path& file = source.path();
  const Path mergeDirectory = fs::fromNarrow(run.settings.outputDir);
  const Path ownPath = mergeDirectory / file.filename();
  const auto found = findMergeName(source, mergeDirectory, name);
  if (!found) failNameTaken("rename", file, ownPath);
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
  run.console.line("-> moving " + name + " to " + fs::narrow(target));
  run.pending.addBeforeChange(id.summaryId());
  // The name was free a moment ago; should another program take it now, the
  // move still refuses to replace it.
  switch (fs::moveWithoutReplacing(source, target)) {
    case fs::MoveResult::targetTaken:
      failNameTaken("rename", file, target);
    case fs::MoveResult::sourceChanged:
      reportLeftChanged(file, run.console);
      return MoveOutcome::leftChanged;
    case fs::MoveResult::moved:
      break;
  }
  ++run.counters.filesMoved;
  return MoveOutcome::moved;
}

}  // namespace

void reportLeftChanged(const Path& file, Console& console) {
  console.line("-> WARNING: " + fs::narrow(file) +
               " changed during the run, so leaving it in the input directory for the next run");
}

namespace {

// Backs the file up under its own name or, when that holds other data, under
// the first name of its raise cycle that is free or holds its data already,
// so that no backup ever replaces another. A summary that came in with the
// data has its own name only: it is rebuilt from the data, and a raised name
// would make it look like data. False when the file changed while it was
// copied. Counts the copies it makes.
bool backUp(const McFileId& id, fs::InputFile& source, const std::string& name, RunState& run) {
  const Path backupDirectory = fs::fromNarrow(run.settings.backupDir);
  const Path ownPath = backupDirectory / source.path().filename();
  run.console.line("-> backup " + name + " to " + fs::narrow(ownPath));
  std::vector<Path> candidates{ownPath};
  if (!id.isSummary()) {
    for (const std::string& raised : raisedNameCandidates(name)) candidates.push_back(backupDirectory / fs::fromNarrow(raised));
  }
  for (const Path& candidate : candidates) {
    const NameState state = nameState(source, candidate);
    if (state == NameState::takenByOtherData) continue;
    if (candidate != ownPath) {
      run.console.line("-> WARNING: backup " + fs::narrow(ownPath) + " holds other data, so backing up as " +
                       fs::narrow(candidate.filename()));
    }
    if (state == NameState::holdsSameData) {
      run.console.line("-> " + fs::narrow(candidate) + " already holds the same data");
      return true;
    }
    switch (fs::copyWithoutReplacing(source, candidate)) {
      case fs::CopyResult::sourceChanged:
        return false;
      case fs::CopyResult::targetTaken:
        // Another program took the name a moment ago: never replace it.
        failNameTaken("copy_file", source.path(), candidate);
      case fs::CopyResult::copied:
        break;
    }
    ++run.counters.backupsCreated;
    return true;
  }
  if (id.isSummary()) {
    run.console.line("-> WARNING: backup " + fs::narrow(ownPath) + " holds another summary, so not backing up " + name +
                     "; summaries are rebuilt from the data");
    return true;
  }
  failNameTaken("copy_file", source.path(), ownPath);
}

// The step proper; a failure that concerns this file alone raises, and the
// caller leaves the file in the input directory and goes on.
std::optional<LeftForRemoval> mergeOpenedFile(const McFileId& id, fs::InputFile& source, RunState& run) {
  const Path& file = source.path();
  Console& console = run.console;
  const std::string name = fs::narrow(file.filename());
  if (run.settings.settleSeconds > 0 && source.writtenWithin(std::chrono::seconds(run.settings.settleSeconds))) {
    console.line("-> " + fs::narrow(file) + " was last written less than " + std::to_string(run.settings.settleSeconds) +
                 " seconds ago, so leaving it in the input directory for the next run");
    return std::nullopt;
  }
  if (!run.settings.backupDir.empty() && !backUp(id, source, name, run)) {
    reportLeftChanged(file, console);
    return std::nullopt;
  }

  std::optional<LeftForRemoval> leftForRemoval = LeftForRemoval{file, source.statusWhenOpened().identity, {}};
  if (!id.isSummary()) {
    Path sameDataAs;
    switch (moveIntoMergeDirectory(id, name, source, sameDataAs, run)) {
      case MoveOutcome::leftChanged:
        return std::nullopt;
      case MoveOutcome::moved:
        leftForRemoval.reset();
        break;
      case MoveOutcome::alreadyMerged:
        leftForRemoval->sameDataAs = sameDataAs;
        break;
    }
  }

  const McFileId summary = id.summaryId();
  console.line("-> scheduling summary file " + fs::quoted(summary.path) +
               " to be rebuilt once all .mc files are copied");
  run.summaries.insert(summary);
  return leftForRemoval;
}

void reportLeftByError(const Path& file, const std::string& message, RunState& run) {
  run.console.urgentLine("Error occured: " + message);
  run.console.line("-> leaving " + fs::narrow(file.filename()) + " in the input directory for the next run");
  ++run.counters.filesLeftByErrors;
}

}  // namespace

std::optional<LeftForRemoval> mergeInputFile(const Path& file, RunState& run) {
  Console& console = run.console;
  console.line();
  console.line("-> found " + fs::narrow(file));
  const std::optional<McFileId> id = McFileId::fromPath(file);
  if (!id) {
    console.line("-> skipping invalid file " + fs::quoted(file.filename()));
    return std::nullopt;
  }
  console.line("-> " + id->describe());

  // Everything the step does to the file goes through this one opening, so a
  // file that cannot be read is never moved unread, and what is compared, copied
  // and moved is the file examined, not whatever takes its name meanwhile.
  fs::InputFile source(file, fs::Links::refused);
  try {
    if (fs::isNotFound(source.openError())) {
      console.line("-> " + fs::narrow(file) + " is gone: another program took it");
      return std::nullopt;
    }
    if (source.openError()) {
      throw fs::FileSystemError("open", source.openError(), {file}, fs::FileSystemError::Side::source);
    }
    return mergeOpenedFile(*id, source, run);
  } catch (const SameFileError& error) {
    reportLeftByError(file, error.what(), run);
  } catch (const fs::FileSystemError& error) {
    // A failure of where files go would strike every later file too: it ends the run.
    if (error.side() != fs::FileSystemError::Side::source) throw;
    if (fs::isNotFound(error.code()) && error.operation() == "rename") {
      console.line("-> " + fs::narrow(file) + " is gone: another program took it");
    } else {
      reportLeftByError(file, error.what(), run);
    }
  }
  return std::nullopt;
}

}  // namespace mcmerge
