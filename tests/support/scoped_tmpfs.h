#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

namespace mcmerge::test {

/// A small memory file system mounted over a directory for one test: another
/// device than the scratch directory, and one that fills up. The mount lives in
/// a mount namespace of this test process alone, so it can never outlive it or
/// be seen by other tests; the tools the test starts inherit it.
class ScopedTmpfs {
 public:
  /// Mounts `bytes` of space over the existing directory `mountPoint`, or gives
  /// nothing when this process may not mount (then the test falls back to the
  /// fault seam).
  static std::unique_ptr<ScopedTmpfs> tryMount(const std::filesystem::path& mountPoint, std::size_t bytes);

  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  /// Fills the file system with a file named `fillerName`, then gives back
  /// `pagesLeft` pages of it, so that exactly that many one-page files still fit.
  void fillUp(const std::string& fillerName, std::size_t pagesLeft) const;

 private:
  explicit ScopedTmpfs(std::filesystem::path mountPoint) : mountPoint_(std::move(mountPoint)) {}
  std::filesystem::path mountPoint_;
};

}  // namespace mcmerge::test
