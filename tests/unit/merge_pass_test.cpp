// The pass as an object of its own: everything a run builds up lives in the
// pass, so two passes in one process know nothing of each other.

#include "merge/merge_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "file_tree.h"
#include "fs/path_text.h"
#include "recording_console.h"
#include "scoped_fault_hook.h"
#include "scoped_temp_dir.h"

namespace mcmerge {
namespace {

namespace stdfs = std::filesystem;

struct ScratchMerge {
  test::ScopedTempDir scratch;
  RunSettings settings;
  test::RecordingConsole console;

  explicit ScratchMerge(const std::string& dataFileName) {
    stdfs::create_directories(scratch.path() / "in");
    stdfs::create_directories(scratch.path() / "merge");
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
  EXPECT_NE(first.console.text().find("-> rebuilding kiln=3, run=45, pkg=0"), std::string::npos);
  EXPECT_EQ(second.console.text().find("kiln=3"), std::string::npos) << second.console.text();
  EXPECT_TRUE(stdfs::exists(first.scratch.path() / "merge" / "3_045000.mc"));
  EXPECT_TRUE(stdfs::exists(second.scratch.path() / "merge" / "4_001000.mc"));
  EXPECT_FALSE(stdfs::exists(second.scratch.path() / "merge" / "3_045000.mc"));
}

// On a file system that may keep any subset of its changes after a power cut,
// the pending list must reach the disk before the moves it records, and may go
// only once the summaries it names stand durably under their names; a file
// system whose type cannot be read is taken for such a one.
TEST(MergePass, OnAFileSystemWithoutOrderThePendingListIsFlushedBeforeTheMovesAndRemovedAfterTheSummaries) {
  ScratchMerge merge("3_045012.mc");
  const stdfs::path mergeDirectory = merge.settings.mergeDirectory;
  std::vector<std::pair<std::string, std::string>> calls;  // the call and the name of its path
  const test::ScopedFaultHook hook([&](std::string_view call, const stdfs::path& path) -> std::error_code {
    if (call == "statfs" && path == mergeDirectory) return std::make_error_code(std::errc::function_not_supported);
    calls.emplace_back(std::string(call), fs::narrow(path.filename()));
    return {};
  });

  Executor executor(Executor::Mode::callersThread);
  fs::DirectoryLock lock;
  runMergePass(merge.settings, merge.console, executor, lock);

  // Where the first call from `from` on that `matches` stands; calls.size() when none does.
  const auto position = [&](std::size_t from, auto matches) {
    for (std::size_t index = from; index < calls.size(); ++index)
      if (matches(calls[index].first, calls[index].second)) return index;
    return calls.size();
  };
  const auto isMergeFlush = [](const std::string& call, const std::string& name) {
    return call == "fsync_directory" && name == "merge";
  };
  const std::size_t listWritten = position(0, [](const std::string& call, const std::string& name) {
    return call == "rename" && name.ends_with("-.mcmerge-pending.tmp");
  });
  const std::size_t moved = position(0, [](const std::string& call, const std::string& name) {
    return call == "rename" && name == "3_045012.mc";
  });
  ASSERT_LT(moved, calls.size());
  EXPECT_LT(listWritten, moved);
  EXPECT_LT(position(listWritten, isMergeFlush), moved) << "the list's name was not flushed before the move";

  const std::size_t summaryPlaced = position(moved, [](const std::string& call, const std::string& name) {
    return call == "rename" && name.ends_with("-3_045000.mc.tmp");
  });
  const std::size_t listRemoved = position(moved, [](const std::string& call, const std::string& name) {
    return call == "unlink" && name == ".mcmerge-pending";
  });
  ASSERT_LT(listRemoved, calls.size());
  EXPECT_LT(summaryPlaced, listRemoved);
  EXPECT_LT(position(summaryPlaced, isMergeFlush), listRemoved)
      << "the summary's name was not flushed before the list was removed";
  EXPECT_FALSE(stdfs::exists(mergeDirectory / ".mcmerge-pending"));
}

}  // namespace
}  // namespace mcmerge
