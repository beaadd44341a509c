#pragma once

#include <filesystem>
#include <stdexcept>

#include "fs/fs_ops.h"

namespace mcmerge {

/// What stands in a directory under one name, seen from an arriving file.
enum class NameState { free, holdsSameData, takenByOtherData };

/// Tells what stands under `path`: nothing, a regular file with the same bytes
/// as `source`, or anything else, a file that cannot be opened or read among
/// them. Raises a FileSystemError when the name cannot be examined ("exists")
/// or `source` cannot be read ("read"), and SameFileError when `path` is `source`
/// itself under another name: compared with itself, a file always holds the
/// same data, and the removal phase would then delete the only copy.
NameState nameState(fs::InputFile& source, const std::filesystem::path& path);

/// The arriving file and the file under the name it would take are one file.
class SameFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace mcmerge
