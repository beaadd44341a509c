#include "merge/name_state.h"

#include <optional>

#include "fs/fs_error.h"

namespace mcmerge {

NameState nameState(fs::InputFile& source, const std::filesystem::path& path, const PlannedChanges* plan) {
  const std::optional<std::filesystem::path> planned = plan ? plan->sourceOf(path) : std::nullopt;
  switch (planned ? fs::EntryKind::regularFile : fs::entryKind(path, "exists")) {
    case fs::EntryKind::missing:
      return NameState::free;
    case fs::EntryKind::regularFile:
      break;
    default:
      return NameState::takenByOtherData;
  }
  // A file the tool may not read may hold anything: as far as this file is
  // concerned it holds other data, so it is never taken for this file's copy
  // and its name never replaced, and the arriving file tries its next name.
  fs::InputFile standing(planned ? *planned : path);
  if (standing.openError()) return NameState::takenByOtherData;
  if (standing.statusWhenOpened().identity == source.statusWhenOpened().identity) return NameState::sameFile;
  try {
    return fs::sameContent(source, standing) ? NameState::holdsSameData : NameState::takenByOtherData;
  } catch (const fs::FileSystemError& error) {
    // The arriving file's own read failing concerns that file alone and is reported as such.
    if (error.side() == fs::FileSystemError::Side::source) throw;
    return NameState::takenByOtherData;
  }
}

}  // namespace mcmerge
