// The reading of a kiln run, with its helper job on a thread beside the caller
// and in the caller's thread: what is reported, counted and summed, and where
// a file that cannot be read ends it, is the same either way.

#include "core/kiln_run_reading.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/executor.h"
#include "core/merge_directory_index.h"
#include "core/reading_counters.h"
#include "file_tree.h"
#include "recording_console.h"
#include "scoped_fault_hook.h"
#include "scoped_temp_dir.h"

namespace mcmerge {
namespace {

struct Reading {
  std::string log;
  std::optional<UnreadableDataFile> unreadable;
  ReadingCounters counters;
  unsigned long long boards = 0;
};

constexpr unsigned filesInRun = 40;

std::string dataFileName(unsigned package) {
  char name[16];
  std::snprintf(name, sizeof name, "3_045%03u.mc", package);
  return name;
}

// Kiln 3, run 45: packages 1-40, each with a value of its own, a directory
// under the name of package 7, and the summary, which is passed over.
class KilnRunReadingTest : public ::testing::Test {
 protected:
  KilnRunReadingTest() {
    for (unsigned package = 1; package <= filesInRun; ++package) {
      if (package == 7) {
        std::filesystem::create_directory(scratch_.path() / dataFileName(package));
        continue;
      }
      test::writeFile(scratch_.path() / dataFileName(package), "header\n" + std::to_string(package) + ",12.5\n");
    }
    test::writeFile(scratch_.path() / "3_045000.mc", "a summary\n");
  }

  Reading read(Executor::Mode mode) {
    Executor executor(mode);
    KilnRunReader reader(executor);
    MergeDirectoryIndex index(scratch_.path(), {{3, 45}});
    Reading reading;
    test::RecordingConsole console;
    BoardStatistics statistics;
    reading.unreadable = reader.read(scratch_.path(), index.filesOfRun({3, 45}), statistics, console, reading.counters);
    reading.log = console.text();
    reading.boards = statistics.boardCount;
    return reading;
  }

  test::ScopedTempDir scratch_;
};

TEST_F(KilnRunReadingTest, EveryFileIsReportedInNameOrderOnEitherExecutor) {
  const Reading alone = read(Executor::Mode::callersThread);
  EXPECT_FALSE(alone.unreadable);
  EXPECT_EQ(alone.counters.dataFilesProcessed, filesInRun);
  EXPECT_EQ(alone.boards, 2 * (filesInRun - 1));
  EXPECT_NE(alone.log.find("-> WARNING: cannot read 3_045007.mc"), std::string::npos) << alone.log;
  EXPECT_EQ(alone.log.find("3_045000.mc"), std::string::npos);
  std::size_t previous = 0;
  for (unsigned package = 1; package <= filesInRun; ++package) {
    // Appended rather than `"(" + name`: GCC 12's optimiser warns falsely on that form.
    std::string shown = "(";
    shown += dataFileName(package);
    shown += ")";
    const std::size_t at = alone.log.find(shown);
    ASSERT_NE(at, std::string::npos) << dataFileName(package);
    EXPECT_GT(at, previous);
    previous = at;
  }
  for (int round = 0; round < 5; ++round) {
    const Reading threaded = read(Executor::Mode::threads);
    EXPECT_EQ(threaded.log, alone.log);
    EXPECT_EQ(threaded.counters.boardValues, alone.counters.boardValues);
    EXPECT_EQ(threaded.boards, alone.boards);
  }
}

// A file that fails part way ends the reading there: it is returned, and no
// file after it is reported, though the helper may have read some.
TEST_F(KilnRunReadingTest, AFileThatCannotBeReadEndsTheReadingOnEitherExecutor) {
  const test::ScopedFaultHook hook([](std::string_view call, const std::filesystem::path& path) {
    if (call == "read" && path.filename() == "3_045030.mc") return std::make_error_code(std::errc::io_error);
    return std::error_code{};
  });
  const Reading alone = read(Executor::Mode::callersThread);
  ASSERT_TRUE(alone.unreadable);
  EXPECT_EQ(alone.unreadable->path, scratch_.path() / dataFileName(30));
  EXPECT_EQ(alone.unreadable->error, std::make_error_code(std::errc::io_error));
  EXPECT_EQ(alone.counters.dataFilesProcessed, 30u);
  EXPECT_NE(alone.log.find("Error occured: "), std::string::npos);
  EXPECT_EQ(alone.log.find("3_045031.mc"), std::string::npos) << alone.log;
  for (int round = 0; round < 5; ++round) {
    const Reading threaded = read(Executor::Mode::threads);
    EXPECT_EQ(threaded.log, alone.log);
    ASSERT_TRUE(threaded.unreadable);
    EXPECT_EQ(threaded.unreadable->path, scratch_.path() / dataFileName(30));
    EXPECT_EQ(threaded.counters.dataFilesProcessed, 30u);
  }
}

}  // namespace
}  // namespace mcmerge
