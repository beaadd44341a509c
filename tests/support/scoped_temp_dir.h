#pragma once

#include <filesystem>

namespace mcmerge::test {

/// A fresh directory for one test, removed when the test passes and kept, with
/// its path printed, when it fails, so the files can be looked at.
class ScopedTempDir {
 public:
  ScopedTempDir();
  /// The same, below `parent` instead of the system's temporary directory, for
  /// tests that need a second file system.
  explicit ScopedTempDir(const std::filesystem::path& parent);
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  /// The canonical path, so that it matches what the tool prints.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace mcmerge::test
