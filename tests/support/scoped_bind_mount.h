#pragma once

#include <filesystem>
#include <memory>

namespace mcmerge::test {

/// A second path to an existing directory for one test, as a bind mount, a
/// second network path or a second drive letter for one share give in the
/// field. Lives in this test process's own mount namespace, like ScopedTmpfs.
class ScopedBindMount {
 public:
  /// Makes the existing directory `alias` show `directory`, or gives nothing
  /// when this process may not mount (not root, or not Linux).
  static std::unique_ptr<ScopedBindMount> tryMount(const std::filesystem::path& directory,
                                                   const std::filesystem::path& alias);

  ~ScopedBindMount();
  ScopedBindMount(const ScopedBindMount&) = delete;
  ScopedBindMount& operator=(const ScopedBindMount&) = delete;

 private:
  explicit ScopedBindMount(std::filesystem::path alias) : alias_(std::move(alias)) {}
  std::filesystem::path alias_;
};

}  // namespace mcmerge::test
