/*
 * Checks that DirectoryNames gives the names in a directory one by one through next(), until an
 * empty answer ends the listing. The fault seam knows its calls as opendir and readdir, while the
 * errors raised carry the names of the std::filesystem::directory_iterator operations. The order
 * of entries is the system's own, so the tests compare sets or build the expected text from the
 * name that came first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scoped_fault_hook.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "file_tree.h"
#include "scoped_temp_dir.h"

namespace mcmerge::fs {
namespace {

using test::ScopedTempDir;
using test::writeFile;

// Reads a listing to its end. A set would hide a name given twice, so each insertion is checked to
// be new.
std::set<std::string> allNames(const Path& directory) {
  std::set<std::string> names;
  DirectoryNames listing(directory);
  while (const auto name = listing.next()) EXPECT_TRUE(names.insert(std::string(*name)).second) << *name;
  return names;
}

TEST(DirectoryNames, YieldsEveryEntryOnceWithoutDotEntries) {
  ScopedTempDir scratch;
  writeFile(scratch.path() / "3_045012.mc", "x");
  writeFile(scratch.path() / "notes.txt", "x");
  std::filesystem::create_directory(scratch.path() / "3_045013.mc");
  EXPECT_EQ(allNames(scratch.path()), (std::set<std::string>{"3_045012.mc", "3_045013.mc", "notes.txt"}));
}

TEST(DirectoryNames, AnEmptyDirectoryYieldsNothing) {
  ScopedTempDir scratch;
  EXPECT_TRUE(allNames(scratch.path()).empty());
}

TEST(DirectoryNames, AMissingDirectoryFailsAsTheListingConstructor) {
  ScopedTempDir scratch;
  try {
    // The constructor itself opens the directory, so the failure comes before any next().
    DirectoryNames listing(scratch.path() / "missing");
    FAIL() << "listed a missing directory";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.operation(), "directory_iterator::directory_iterator");
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(error.paths(), std::vector<Path>{scratch.path() / "missing"});
  }
}

TEST(DirectoryNames, AskTheFaultSeamBeforeOpeningAndBeforeEveryAdvance) {
  ScopedTempDir scratch;
  writeFile(scratch.path() / "a", "x");
  writeFile(scratch.path() / "b", "x");
  std::vector<std::string> calls;
  const test::ScopedFaultHook hook([&](std::string_view call, const std::filesystem::path& path) {
    calls.push_back(std::string(call) + " " + path.string());
    return call == "readdir" ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  DirectoryNames listing(scratch.path());
  // Succeeds although every readdir is made to fail: the first name needs no advance, only the
  // second does.
  const auto first = listing.next();
  ASSERT_TRUE(first);
  // Copied because the name is needed for the expected calls after the listing has tried to move
  // on.
  const std::string firstName(*first);
  try {
    listing.next();
    FAIL() << "advanced past a failing readdir";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.operation(), "directory_iterator::operator++");
    EXPECT_EQ(error.code(), std::errc::io_error);
    // The seam is given the entry's path, but the error raised names none.
    EXPECT_TRUE(error.paths().empty());
  }
  // The advance names the entry it moves away from, as the path-building listing does.
  EXPECT_EQ(calls, (std::vector<std::string>{"opendir " + scratch.path().string(),
                                             "readdir " + (scratch.path() / firstName).string()}));
}

}  // namespace
}  // namespace mcmerge::fs
