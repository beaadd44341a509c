#include "core/merge_directory_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "file_tree.h"
#include "scoped_temp_dir.h"

namespace mcmerge {
namespace {

using test::ScopedTempDir;
using test::writeFile;

std::set<std::string> pathsOf(const std::vector<McFileId>& files) {
  std::set<std::string> paths;
  for (const McFileId& file : files) paths.insert(file.path.string());
  return paths;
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
  EXPECT_EQ(pathsOf(index.filesOfRun({3, 45})),
            (std::set<std::string>{(merge / "3_045000.mc").string(), (merge / "3_045012.mc").string(),
                                   (merge / "3_045013.mc").string(), (merge / "3_045212.mc").string()}));
  const std::vector<McFileId>& first = index.filesOfRun({3, 45});
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front().kiln, 3u);
  EXPECT_EQ(first.front().run, 45u);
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

  EXPECT_EQ(index.runs(), (std::vector<KilnRun>{{1, 112}, {3, 7}, {3, 45}}));
  EXPECT_TRUE(index.hasSummary({1, 112}));
  EXPECT_FALSE(index.hasSummary({3, 7}));
  EXPECT_TRUE(index.hasSummary({3, 45}));
  EXPECT_FALSE(index.hasSummary({9, 999}));
  std::vector<std::string> paths;
  for (const McFileId& file : index.filesOfRun({3, 45})) paths.push_back(file.path.string());
  EXPECT_EQ(paths, (std::vector<std::string>{(merge / "3_045000.mc").string(), (merge / "3_045001.mc").string(),
                                             (merge / "3_045201.mc").string()}));
}

}  // namespace
}  // namespace mcmerge
