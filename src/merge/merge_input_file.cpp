#include "merge/merge_input_file.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "cli/console.h"
#include "cli/run_counters.h"
#include "cli/run_settings.h"
#include "data/mc_file_id.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "merge/package_raise.h"
#include "merge/pending_summaries.h"
#include "merge/summary_registry.h"

namespace mcmerge {
namespace {

using fs::Path;

// What stands in the merge directory under one name, seen from the arriving file.
enum class NameState { free, holdsSameData, takenByOtherData };

NameState nameState(const Path& file, const Path& mergePath) {
  switch (fs::entryKind(mergePath, "exists")) {
    case fs::EntryKind::missing:
      return NameState::free;
    case fs::EntryKind::regularFile:
      return fs::sameContent(file, mergePath) ? NameState::holdsSameData : NameState::takenByOtherData;
    default:
      return NameState::takenByOtherData;
  }
}

[[noreturn]] void failNameTaken(const Path& file, const Path& mergePath) {
  throw fs::FileSystemError("rename", std::make_error_code(std::errc::file_exists), {file, mergePath});
}

// Where the file goes in the merge directory: its own name when free; else, when
// any of its raised names already holds its data, that name (it was merged
// before, wherever a free name may have opened up since); else the first free
// raised name. Nothing when every name is taken by other data.
std::optional<std::pair<Path, NameState>> findMergeName(const Path& file, const Path& mergeDirectory,
                                                        const std::string& name) {
  const Path ownPath = mergeDirectory / file.filename();
  const NameState ownState = nameState(file, ownPath);
  if (ownState != NameState::takenByOtherData) return std::pair{ownPath, ownState};
  std::optional<Path> firstFree;
  for (const std::string& candidate : raisedNameCandidates(name)) {
    const Path candidatePath = mergeDirectory / fs::fromNarrow(candidate);
    const NameState state = nameState(file, candidatePath);
    if (state == NameState::holdsSameData) return std::pair{candidatePath, state};
    if (state == NameState::free && !firstFree) firstFree = candidatePath;
  }
  if (!firstFree) return std::nullopt;
  return std::pair{*firstFree, NameState::free};
}

// Moves a data file into the merge directory. A file whose content already
// stands there (sent twice, or left behind by an interrupted move) is not moved
// again, so its boards are not counted twice; the caller's removal phase then
// deletes it from the input directory.
void moveIntoMergeDirectory(const McFileId& id, const std::string& name) {
  const Path& file = id.path;
  const Path mergeDirectory = fs::fromNarrow(runSettings().outputDir);
  const Path ownPath = mergeDirectory / file.filename();
  const auto found = findMergeName(file, mergeDirectory, name);
  if (!found) failNameTaken(file, ownPath);
  const auto& [target, state] = *found;
  if (state == NameState::holdsSameData) {
    printLine("-> WARNING: file " + fs::narrow(target) + " already holds the same data, so not moving " + name);
    return;
  }
  if (target != ownPath) {
    printLine("-> WARNING: file " + fs::narrow(ownPath) + " already exists, so increasing the package number: " +
              fs::narrow(target.filename()));
    ++runCounters().duplicatePackages;
  }
  printLine("-> moving " + name + " to " + fs::narrow(target));
  pendingSummaries().addBeforeChange(id.summaryId());
  // The name was free a moment ago; should another program take it now, the
  // move still refuses to replace it.
  if (fs::moveWithoutReplacing(file, target) == fs::MoveResult::targetTaken) failNameTaken(file, target);
  ++runCounters().filesMoved;
}

}  // namespace

bool mergeInputFile(const Path& file) {
  printLine();
  printLine("-> found " + fs::narrow(file));
  McFileId id;
  try {
    id.parse(file);
  } catch (const std::exception&) {
    printLine("-> skipping invalid file " + fs::quoted(file.filename()));
    return false;
  }
  printLine("-> " + id.describe());

  const std::string name = fs::narrow(file.filename());
  const RunSettings& settings = runSettings();
  if (!settings.backupDir.empty()) {
    const Path backupPath = fs::fromNarrow(settings.backupDir) / file.filename();
    printLine("-> backup " + name + " to " + fs::narrow(backupPath));
    fs::copyUnderUpdateRule(file, backupPath);
    ++runCounters().backupsCreated;
  }

  if (!id.isSummary()) moveIntoMergeDirectory(id, name);

  const McFileId summary = id.summaryId();
  printLine("-> scheduling summary file " + fs::quoted(summary.path) + " to be rebuilt once all .mc files are copied");
  summaryRegistry().insert(summary);
  return true;
}

}  // namespace mcmerge
