#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace mcmerge::test {

/// Whether tests can make symbolic links. mingw-w64's std::filesystem does not
/// implement creating them on Windows (and Wine would not keep them).
#ifdef _WIN32
inline constexpr bool canCreateSymbolicLinks = false;
#else
inline constexpr bool canCreateSymbolicLinks = true;
#endif

/// Ends a test that needs symbolic links as skipped where tests cannot make them.
#define MCMERGE_SKIP_WITHOUT_SYMBOLIC_LINKS()    \
  if (!::mcmerge::test::canCreateSymbolicLinks) \
  GTEST_SKIP() << "mingw-w64's std::filesystem cannot create symbolic links on Windows"

/// Writes `content` to `path` byte for byte, creating the directories above it.
void writeFile(const std::filesystem::path& path, std::string_view content);

/// The whole content of a file; fails the test when it cannot be read.
std::string readFile(const std::filesystem::path& path);

/// Everything below `root`, by path relative to it with "/" between names on
/// every system: a file maps to its content, a directory to "<dir>", a symbolic
/// link to "-> " and its target. Comparing two such maps compares whole trees,
/// whatever order the system lists them in. A regular file named like the lock
/// file of a merge directory (fs::lockFileName) is left out: every run that gets
/// that far leaves one, and the tests of the lock look at it by name.
std::map<std::string, std::string> readTree(const std::filesystem::path& root);

/// Returns once a change made from now on is stamped later than the last change
/// to `directory`: the system stamps changes by a clock of coarse ticks, so a
/// change made at once may carry the same time. Changes a probe file in
/// `probeDirectory`, on the same file system, until that one's time passes.
void waitForALaterChangeTime(const std::filesystem::path& directory, const std::filesystem::path& probeDirectory);

/// Sets a file's last-write time to `secondsAgo` seconds before now.
void setAge(const std::filesystem::path& path, int secondsAgo);

/// Sets a file's last-write time to `secondsSince1970` (negative before), past
/// the range std::filesystem's clock can express: a share may show a file
/// dated 1601, the zero of Windows file times. The file system may round it to
/// the nearest time it can store.
void setLastWriteSeconds(const std::filesystem::path& path, std::int64_t secondsSince1970);

}  // namespace mcmerge::test
