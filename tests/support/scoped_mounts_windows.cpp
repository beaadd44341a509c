#include <stdexcept>

#include "scoped_bind_mount.h"
#include "scoped_tmpfs.h"

namespace mcmerge::test {

// Windows has no file system a test could mount over a directory, so tests
// fall back to the fault seam there, as they do where mounting is not allowed.
std::unique_ptr<ScopedTmpfs> ScopedTmpfs::tryMount(const std::filesystem::path&, std::size_t) { return nullptr; }

ScopedTmpfs::~ScopedTmpfs() = default;

std::unique_ptr<ScopedBindMount> ScopedBindMount::tryMount(const std::filesystem::path&,
                                                           const std::filesystem::path&) {
  return nullptr;
}

ScopedBindMount::~ScopedBindMount() = default;

void ScopedTmpfs::fillUp(const std::string&, std::size_t) const {
  throw std::logic_error("no file system is ever mounted on Windows");
}

}  // namespace mcmerge::test
