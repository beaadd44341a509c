/*
 * Mounts a memory file system or a second view of a directory for one test, and unmounts it when
 * the owning object is destroyed. Both tryMount functions first enter a private mount namespace
 * and return null when that or the mount itself fails, so an object exists only for a mount that
 * succeeded.
 */
#include "scoped_tmpfs.h"

#include "scoped_bind_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string>

namespace mcmerge::test {
namespace {

constexpr off_t pageSize = 4096;

bool enterPrivateMountNamespace() {
  // The static runs this once per process: later mounts share the same namespace, and a failed
  // attempt is remembered, not repeated.
  static const bool entered = [] {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Without this, mounts would still propagate to the namespace we came from.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  return entered;
}

}  // namespace

std::unique_ptr<ScopedTmpfs> ScopedTmpfs::tryMount(const std::filesystem::path& mountPoint, std::size_t bytes) {
  if (!enterPrivateMountNamespace()) return nullptr;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) return nullptr;
  return std::unique_ptr<ScopedTmpfs>(new ScopedTmpfs(mountPoint));
}

// MNT_DETACH takes the mount out of the tree at once even if files on it are still open, where a
// plain unmount would fail as busy.
ScopedTmpfs::~ScopedTmpfs() { ::umount2(mountPoint_.c_str(), MNT_DETACH); }

std::unique_ptr<ScopedBindMount> ScopedBindMount::tryMount(const std::filesystem::path& directory,
                                                           const std::filesystem::path& alias) {
  if (!enterPrivateMountNamespace()) return nullptr;
  if (::mount(directory.c_str(), alias.c_str(), nullptr, MS_BIND, nullptr) != 0) return nullptr;
  return std::unique_ptr<ScopedBindMount>(new ScopedBindMount(alias));
}

ScopedBindMount::~ScopedBindMount() { ::umount2(alias_.c_str(), MNT_DETACH); }

void ScopedTmpfs::fillUp(const std::string& fillerName, std::size_t pagesLeft) const {
  const std::filesystem::path filler = mountPoint_ / fillerName;
  const int descriptor = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) throw std::runtime_error("cannot create " + filler.string());
  std::array<char, static_cast<std::size_t>(pageSize)> page{};
  off_t size = 0;
  while (::write(descriptor, page.data(), page.size()) == static_cast<ssize_t>(page.size())) size += pageSize;
  // Saved at once, since ftruncate and close may overwrite errno.
  const int writeError = errno;
  // With 16 pages written and pagesLeft 2, size is 65536 and the filler is cut to 57344 bytes.
  // Asking for more pages than were written makes this negative, which ends in the exception
  // below.
  const off_t keptSize = size - static_cast<off_t>(pagesLeft) * pageSize;
  const bool truncated = keptSize >= 0 && ::ftruncate(descriptor, keptSize) == 0;
  ::close(descriptor);
  if (writeError != ENOSPC || !truncated) throw std::runtime_error("cannot fill up " + mountPoint_.string());
}

}  // namespace mcmerge::test
