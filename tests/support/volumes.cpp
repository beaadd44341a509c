/*
 * Decides whether two paths lie on different volumes by asking the system for each one's volume
 * identifier and comparing the two. volumeOf has one form per platform, and both give nullopt when
 * the entry cannot be examined.
 */
#include "volumes.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <optional>

namespace mcmerge::test {
namespace {

#ifdef _WIN32
std::optional<DWORD> volumeOf(const std::filesystem::path& path) {
  // Backup semantics let a directory open; no access is needed to read its volume.
  const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = ::GetFileInformationByHandle(handle, &information);
  ::CloseHandle(handle);
  if (!known) return std::nullopt;
  return information.dwVolumeSerialNumber;
}
#else
std::optional<dev_t> volumeOf(const std::filesystem::path& path) {
  struct stat status {};
  // stat follows symbolic links, so a link counts as lying where its target does.
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status.st_dev;
}
#endif

}  // namespace

bool onDifferentVolumes(const std::filesystem::path& first, const std::filesystem::path& second) {
  const auto firstVolume = volumeOf(first);
  const auto secondVolume = volumeOf(second);
  // Both must be known, as comparing the optionals themselves would call a known and an unknown
  // volume different.
  return firstVolume && secondVolume && *firstVolume != *secondVolume;
}

}  // namespace mcmerge::test
