#include "core/merge_directory_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "file_tree.h"
#include "fs/fs_error.h"
#include "scoped_fault_hook.h"
#include "scoped_temp_dir.h"

namespace mcmerge {
namespace {

using test::ScopedTempDir;
using test::writeFile;

std::set<std::string> namesOf(const std::vector<DataFileName>& files) {
  std::set<std::string> names;
  for (const DataFileName& file : files) names.insert(file.text());
  return names;
}

TEST(MergeDirectoryIndex, KeepsTheDataFileNamesOfTheWantedRunsOnly) {
  ScopedTempDir scratch;
  const std::filesystem::path merge = scratch.path();
  for (const char* name : {"3_045000.mc", "3_045012.mc", "3_045212.mc", "3_046012.mc", "4_045012.mc", "3_045012.MC",
                           "3_04512.mc", "notes.txt"}) {
    writeFile(merge / name, "x");
  }
  std::filesystem::create_directory(merge / "3_045013.mc");

  MergeDirectoryIndex index(merge, {{3, 45}, {9, 999}});
  // Any kind of entry counts by its name, the summary's own name included.
  EXPECT_EQ(namesOf(index.filesOfRun({3, 45})),
            (std::set<std::string>{"3_045000.mc", "3_045012.mc", "3_045013.mc", "3_045212.mc"}));
  const std::vector<DataFileName>& first = index.filesOfRun({3, 45});
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front().kilnRun(), (KilnRunId{3, 45}));
  EXPECT_TRUE(index.filesOfRun({9, 999}).empty());
  EXPECT_TRUE(index.filesOfRun({3, 46}).empty()) << "a run nobody asked for is not kept";
}

TEST(MergeDirectoryIndex, ListsTheDirectoryOnceOnTheFirstQuestion) {
  ScopedTempDir scratch;
  const std::filesystem::path merge = scratch.path();
  writeFile(merge / "1_002003.mc", "x");
  MergeDirectoryIndex index(merge, {{1, 2}});
  writeFile(merge / "1_002004.mc", "x");  // before the first question: seen
  EXPECT_EQ(index.filesOfRun({1, 2}).size(), 2u);
  writeFile(merge / "1_002005.mc", "x");  // after it: the listing is not repeated
  EXPECT_EQ(index.filesOfRun({1, 2}).size(), 2u);
}

// The report's index: one listing that keeps every run, as numbers, and gives
// each run's files back in name order with their paths.
TEST(MergeDirectoryIndex, KeepsEveryRunWhenNoneIsNamed) {
  ScopedTempDir scratch;
  const std::filesystem::path merge = scratch.path();
  for (const char* name : {"3_045201.mc", "3_045001.mc", "3_045000.mc", "3_007001.mc", "1_112000.mc", "1_112.mc",
                           "notes.txt"}) {
    writeFile(merge / name, "x");
  }

  MergeDirectoryIndex index(merge);

  EXPECT_EQ(index.runs(), (std::vector<KilnRunId>{{1, 112}, {3, 7}, {3, 45}}));
  EXPECT_TRUE(index.hasSummary({1, 112}));
  EXPECT_FALSE(index.hasSummary({3, 7}));
  EXPECT_TRUE(index.hasSummary({3, 45}));
  EXPECT_FALSE(index.hasSummary({9, 999}));
  std::vector<std::string> names;
  for (const DataFileName& file : index.filesOfRun({3, 45})) names.push_back(file.text());
  EXPECT_EQ(names, (std::vector<std::string>{"3_045000.mc", "3_045001.mc", "3_045201.mc"}));
}

using FilesByRun = std::map<KilnRunId, std::vector<std::string>>;

// The runs and file names the index gives for `wanted` while `refusedCall`
// fails: "lookup" leaves it the listing, "readdir" the look-up of names alone,
// so that a look-up that gave up and listed after all raises.
FilesByRun indexWithout(const std::filesystem::path& merge, const std::set<KilnRunId>& wanted,
                        std::string_view refusedCall) {
  test::ScopedFaultHook refuse([&](std::string_view call, const std::filesystem::path&) {
    return call == refusedCall ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  MergeDirectoryIndex index(merge, wanted);
  FilesByRun files;
  for (const KilnRunId& kilnRun : index.runs()) {
    for (const DataFileName& file : index.filesOfRun(kilnRun)) files[kilnRun].push_back(file.text());
  }
  return files;
}

// A few wanted runs are looked up by name; what they find must be what the
// listing finds, entry for entry, whatever else shares the directory. On a
// file system that folds case (Windows) the entries named in another case are
// found by the look-up and only their real names tell them apart.
TEST(MergeDirectoryIndex, LookingUpTheNamesOfFewRunsFindsWhatTheListingFinds) {
  ScopedTempDir scratch;
  const std::filesystem::path merge = scratch.path();
  for (const char* name : {"3_045000.mc", "3_045001.mc", "3_045999.mc", "3_045010.mc",
                           // another case, or no data file name at all
                           "3_045002.MC", "3_045003.Mc", "3_045004.mC", "3_045004.mc.bak", "3_045005.mcx",
                           "x3_045005.mc", " 3_045005.mc", "3_0450055.mc", "3_04505.mc",
                           "03_045005.mc", "3-045005.mc", "3_045abc.mc",
                           // the neighbours of the wanted runs
                           "3_046001.mc", "4_045001.mc", "3_145001.mc", "3_044999.mc", "9_999999.mc"}) {
    test::writeFile(merge / name, "x");
  }
  // Any kind of entry counts by its name.
  std::filesystem::create_directory(merge / "3_045006.mc");
  std::filesystem::create_directory(merge / "3_045007.MC");
  FilesByRun expected = {{{3, 45}, {"3_045000.mc", "3_045001.mc", "3_045006.mc", "3_045010.mc", "3_045999.mc"}},
                         {{9, 999}, {"9_999999.mc"}}};
  if (test::canCreateSymbolicLinks) {
    std::filesystem::create_symlink("absent", merge / "3_045008.mc");
    std::filesystem::create_directory_symlink(".", merge / "3_045009.mc");
    expected[{3, 45}].insert(expected[{3, 45}].begin() + 3, {"3_045008.mc", "3_045009.mc"});
  }
#ifndef _WIN32  // Windows drops a trailing space, keeps no named pipes, has one name whatever its case
  test::writeFile(merge / "3_045005.mc ", "x");
  ASSERT_EQ(::mkfifo((merge / "3_045011.mc").c_str(), 0600), 0);
  // The same file under two names that differ in case only, as a file system
  // that folds case would show it, but not for the first name looked up.
  std::filesystem::create_hard_link(merge / "3_045010.mc", merge / "3_045010.MC");
  expected[{3, 45}].insert(expected[{3, 45}].end() - 1, "3_045011.mc");
#endif
  // A run with no entry, and numbers no data file name can state.
  const std::set<KilnRunId> wanted = {{3, 45}, {9, 999}, {7, 0}, {3, 1000}};

  EXPECT_EQ(indexWithout(merge, wanted, "readdir"), expected);
  EXPECT_EQ(indexWithout(merge, wanted, "lookup"), expected);
}

#ifndef _WIN32
// Where looking a name up finds the same entry under another case, only a
// listing has the real names: the index lists, and finds what a listing finds.
TEST(MergeDirectoryIndex, ListsWhenALookUpFindsAnEntryUnderAnotherCase) {
  ScopedTempDir scratch;
  const std::filesystem::path merge = scratch.path();
  test::writeFile(merge / "3_045000.mc", "x");
  std::filesystem::create_hard_link(merge / "3_045000.mc", merge / "3_045000.MC");
  test::writeFile(merge / "3_045001.MC", "x");
  test::writeFile(merge / "3_045002.mc", "x");

  EXPECT_THROW(indexWithout(merge, {{3, 45}}, "readdir"), fs::FileSystemError);
  const FilesByRun expected = {{{3, 45}, {"3_045000.mc", "3_045002.mc"}}};
  EXPECT_EQ(indexWithout(merge, {{3, 45}}, "lookup"), expected);
  EXPECT_EQ(indexWithout(merge, {{3, 45}}, "none"), expected);
}
#endif

}  // namespace
}  // namespace mcmerge
