#include "scoped_temp_dir.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <stdexcept>
#include <string>

namespace mcmerge::test {
namespace {

// A new directory with a random name, usable by its owner only, as mkdtemp
// would make it; Windows has no mkdtemp.
std::filesystem::path createUniqueDirectory(const std::filesystem::path& parent) {
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = parent / ("mcmerge-test." + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace);
      return candidate;
    }
  }
  throw std::runtime_error("cannot create a scratch directory");
}

}  // namespace

ScopedTempDir::ScopedTempDir() : ScopedTempDir(std::filesystem::temp_directory_path()) {}

ScopedTempDir::ScopedTempDir(const std::filesystem::path& parent) {
  path_ = std::filesystem::canonical(createUniqueDirectory(parent));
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
