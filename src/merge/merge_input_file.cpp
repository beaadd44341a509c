#include "merge/merge_input_file.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "data/mc_file_id.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "merge/package_raise.h"

namespace mcmerge {
namespace {

using fs::Path;

// What stands in the merge directory under one name, seen from the arriving file.
enum class NameState { free, holdsSameData, takenByOtherData };

NameState nameState(fs::InputFile& source, const Path& mergePath) {
  switch (fs::entryKind(mergePath, "exists")) {
    case fs::EntryKind::missing:
      return NameState::free;
    case fs::EntryKind::regularFile:
      break;
    default:
      return NameState::takenByOtherData;
  }
  fs::InputFile merged(mergePath);
  if (merged.openError()) throw fs::FileSystemError("read", merged.openError(), {mergePath});
  // Compared with itself, a file always "holds the same data", and the removal
  // phase would then delete the only copy.
  if (merged.statusWhenOpened().identity == source.statusWhenOpened().identity) {
    throw std::runtime_error("\"" + fs::narrow(source.path()) + "\" and \"" + fs::narrow(mergePath) +
                             "\" are the same file");
  }
  return fs::sameContent(source, merged) ? NameState::holdsSameData : NameState::takenByOtherData;
}

[[noreturn]] void failNameTaken(const Path& file, const Path& mergePath) {
  throw fs::FileSystemError("rename", std::make_error_code(std::errc::file_exists), {file, mergePath});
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
  if (!found) failNameTaken(file, ownPath);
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
      failNameTaken(file, target);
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
  if (source.openError()) throw fs::FileSystemError("open", source.openError(), {file});

  const std::string name = fs::narrow(file.filename());
  if (!run.settings.backupDir.empty()) {
    const Path backupPath = fs::fromNarrow(run.settings.backupDir) / file.filename();
    console.line("-> backup " + name + " to " + fs::narrow(backupPath));
    if (fs::copyUnderUpdateRule(source, backupPath) == fs::CopyResult::sourceChanged) {
      reportLeftChanged(file, console);
      return std::nullopt;
    }
    ++run.counters.backupsCreated;
  }

  std::optional<LeftForRemoval> leftForRemoval = LeftForRemoval{file, source.statusWhenOpened().identity, {}};
  if (!id->isSummary()) {
    Path sameDataAs;
    switch (moveIntoMergeDirectory(*id, name, source, sameDataAs, run)) {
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

  const McFileId summary = id->summaryId();
  console.line("-> scheduling summary file " + fs::quoted(summary.path) +
               " to be rebuilt once all .mc files are copied");
  run.summaries.insert(summary);
  return leftForRemoval;
}

}  // namespace mcmerge
