/*
 * Helpers that lay out files for a test, read a directory tree back as one comparable map, and set
 * or wait on the times a file system reports. Names enter the map through genericText and contents
 * through readFile, which opens in binary, so trees compare byte for byte. A stream that cannot be
 * opened is recorded as a gtest failure and the helper returns normally, so the calling test keeps
 * running.
 */
#include "file_tree.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fs/directory_lock.h"
#include "fs/path_text.h"

namespace mcmerge::test {
namespace {

// A path with "/" between names, in the tool's narrow form, so that trees
// compare the same on every system. Windows names never hold a backslash.
std::string genericText(const std::filesystem::path& path) {
  std::string text = fs::narrow(path);
#ifdef _WIN32
  std::replace(text.begin(), text.end(), '\\', '/');
#endif
  return text;
}

}  // namespace

void writeFile(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::map<std::string, std::string> readTree(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    // Lexically: relative() would resolve a symbolic link and name its target instead.
    const std::string relative = genericText(it->path().lexically_relative(root));
    // Links are tested first because is_directory follows them: a link to a directory would
    // otherwise be recorded as "<dir>" and lose its target.
    if (it->is_symlink()) {
      tree[relative] = "-> " + std::filesystem::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (it->is_directory()) {
      tree[relative] = "<dir>";
    } else if (it->is_regular_file() && it->path().filename() == std::filesystem::path(fs::lockFileName)) {
      // Only a regular file is left out; a directory or link of that name has already been
      // recorded above.
      continue;
    } else {
      tree[relative] = readFile(it->path());
    }
  }
  return tree;
}

void waitForALaterChangeTime(const std::filesystem::path& directory, const std::filesystem::path& probeDirectory) {
  const std::filesystem::file_time_type last = std::filesystem::last_write_time(directory);
  const std::filesystem::path probe = probeDirectory / "clock-probe";
  // Creating and removing the probe both change the entries of probeDirectory, so its own
  // last-write time advances; the loop ends once that is strictly later than the time read at the
  // start.
  do {
    writeFile(probe, "");
    std::filesystem::remove(probe);
  } while (std::filesystem::last_write_time(probeDirectory) <= last);
}

void setAge(const std::filesystem::path& path, int secondsAgo) {
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() -
                                             std::chrono::seconds(secondsAgo));
}

void setLastWriteSeconds(const std::filesystem::path& path, std::int64_t secondsSince1970) {
#ifdef _WIN32
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  // 100-nanosecond steps since 1601; 0 would mean "leave as it is", so a
  // time at or before 1601 becomes the first step after it.
  const std::int64_t ticks = std::max<std::int64_t>((secondsSince1970 + 11'644'473'600) * 10'000'000, 1);
  const FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  // The result is kept so that the handle is closed before a failing assertion returns from the
  // function.
  const bool set = ::SetFileTime(file, nullptr, nullptr, &time) != 0;
  ::CloseHandle(file);
  ASSERT_TRUE(set) << path;
#else
  // The first entry is the access time, which UTIME_OMIT leaves unchanged; the second is the
  // last-write time.
  const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, timespec{static_cast<time_t>(secondsSince1970), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), 0), 0) << path;
#endif
}

}  // namespace mcmerge::test
