// The pass as an object of its own: everything a run builds up lives in the
// pass, so two passes in one process know nothing of each other.

#include "merge/merge_pass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_tree.h"
#include "fs/path_text.h"
#include "recording_console.h"
#include "scoped_temp_dir.h"

namespace mcmerge {
namespace {

namespace stdfs = std::filesystem;

// Builds one run's surroundings: a scratch directory with "in" and "merge" below it, settings that
// point at the two, and a console that keeps its text. Each instance has its own set, so anything
// two runs share must come from the pass itself.
struct ScratchMerge {
  test::ScopedTempDir scratch;
  RunSettings settings;
  test::RecordingConsole console;

  explicit ScratchMerge(const std::string& dataFileName) {
    stdfs::create_directories(scratch.path() / "in");
    stdfs::create_directories(scratch.path() / "merge");
    // One header line and one line of two values, which is why the test expects one data file and
    // two board values.
    test::writeFile(scratch.path() / "in" / dataFileName, "header\n10,12\n");
    settings.inputDirectory = scratch.path() / "in";
    settings.mergeDirectory = scratch.path() / "merge";
  }
};

TEST(MergePass, TwoPassesInOneProcessShareNothing) {
  ScratchMerge first("3_045012.mc");
  ScratchMerge second("4_001002.mc");

  Executor executor(Executor::Mode::callersThread);
  fs::DirectoryLock firstLock;
  fs::DirectoryLock secondLock;
  const RunCounters firstCounts = runMergePass(first.settings, first.console, executor, firstLock);
  const RunCounters secondCounts = runMergePass(second.settings, second.console, executor, secondLock);

  for (const RunCounters& counts : {firstCounts, secondCounts}) {
    EXPECT_EQ(counts.summariesRebuilt, 1u);
    EXPECT_EQ(counts.filesMoved, 1u);
    EXPECT_EQ(counts.dataFilesProcessed, 1u);
    EXPECT_EQ(counts.boardValues, 2u);
  }
  // Traced for the first run: 3_045012.mc is reported as kiln 3, run 45, pkg 0, and its summary is
  // 3_045000.mc. The second run must show neither that text nor that file.
  EXPECT_NE(first.console.text().find("-> rebuilding kiln=3, run=45, pkg=0"), std::string::npos);
  EXPECT_EQ(second.console.text().find("kiln=3"), std::string::npos) << second.console.text();
  EXPECT_TRUE(stdfs::exists(first.scratch.path() / "merge" / "3_045000.mc"));
  EXPECT_TRUE(stdfs::exists(second.scratch.path() / "merge" / "4_001000.mc"));
  EXPECT_FALSE(stdfs::exists(second.scratch.path() / "merge" / "3_045000.mc"));
}

}  // namespace
}  // namespace mcmerge
