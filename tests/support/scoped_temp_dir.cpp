#include "scoped_temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <iostream>
#include <stdexcept>
#include <string>

namespace mcmerge::test {

ScopedTempDir::ScopedTempDir() : ScopedTempDir(std::filesystem::temp_directory_path()) {}

ScopedTempDir::ScopedTempDir(const std::filesystem::path& parent) {
  std::string pattern = (parent / "mcmerge-test.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch directory");
  path_ = std::filesystem::canonical(pattern);
}

ScopedTempDir::~ScopedTempDir() {
  if (::testing::Test::HasFailure()) {
    std::cout << "Test data has been left in " << path_.string() << std::endl;
    return;
  }
  std::error_code ignored;
  // Tests may leave read-only directories behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace mcmerge::test
