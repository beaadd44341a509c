#pragma once

#include <filesystem>

namespace mcmerge::test {

/// Where tests look for a second file system: /dev/shm, a memory file system
/// on Linux, which Wine shows as \dev\shm on the drive of the Linux root.
inline const std::filesystem::path otherFileSystem = "/dev/shm";

/// Whether two existing entries lie on different volumes, as the system tells
/// it: by device number on POSIX systems, by volume serial number on Windows.
/// False when either cannot be looked at.
bool onDifferentVolumes(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace mcmerge::test
