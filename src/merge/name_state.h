#pragma once

#include <filesystem>
#include <stdexcept>

#include "fs/fs_ops.h"
#include "core/planned_changes.h"

namespace mcmerge {

/// What stands in a directory under one name, seen from an arriving file.
enum class NameState { free, holdsSameData, takenByOtherData };

/// Tells what stands under `path`: nothing, a regular file with the same bytes
/// as `source`, or anything else, a file that cannot be opened or read among
/// them. Raises a FileSystemError when the name cannot be examined ("exists")
/// or `source` cannot be read ("read"), and SameFileError when `path` is `source`
/// itself under another name: compared with itself, a file always holds the
/// same data, and the removal phase would then delete the only copy. In a dry
/// run a name `plan` would fill holds the bytes it would be filled with.
NameState nameState(fs::InputFile& source, const std::filesystem::path& path, const PlannedChanges* plan);

/// The arriving file and the file under the name it would take are one file.
class SameFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace mcmerge
