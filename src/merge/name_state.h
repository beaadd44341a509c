#pragma once

#include <filesystem>

#include "fs/fs_ops.h"
#include "core/planned_changes.h"

namespace mcmerge {

/// What stands in a directory under one name, seen from an arriving file.
/// `sameFile`: the arriving file itself, under another name. Compared with
/// itself, a file always holds the same data, and the removal phase would then
/// delete the only copy.
enum class NameState { free, holdsSameData, takenByOtherData, sameFile };

/// Tells what stands under `path`: nothing, a regular file with the same bytes
/// as `source`, `source` itself, or anything else, a file that cannot be
/// opened or read among them. Raises a FileSystemError when the name cannot be
/// examined ("exists") or `source` cannot be read ("read"). In a dry run a
/// name `plan` would fill holds the bytes it would be filled with.
NameState nameState(fs::InputFile& source, const std::filesystem::path& path, const PlannedChanges* plan);

}  // namespace mcmerge
