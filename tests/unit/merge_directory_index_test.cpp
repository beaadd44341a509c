#include "merge/merge_directory_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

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

}  // namespace
}  // namespace mcmerge
