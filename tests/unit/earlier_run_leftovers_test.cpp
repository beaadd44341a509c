// The leftovers of an interrupted run, with the merge directory's listing on
// a thread beside the caller and in the caller's thread.

#include "merge/earlier_run_leftovers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/executor.h"
#include "file_tree.h"
#include "fs/fs_error.h"
#include "fs/path_text.h"
#include "recording_console.h"
#include "scoped_fault_hook.h"
#include "scoped_temp_dir.h"

namespace mcmerge {
namespace {

namespace stdfs = std::filesystem;

class EarlierRunLeftoversTest : public ::testing::TestWithParam<Executor::Mode> {
 protected:
  EarlierRunLeftoversTest() {
    for (const char* directory : {"in", "merge", "backup"}) stdfs::create_directories(scratch_.path() / directory);
    settings_.inputDirectory = scratch_.path() / "in";
    settings_.mergeDirectory = scratch_.path() / "merge";
    settings_.backupDirectory = scratch_.path() / "backup";
  }

  stdfs::path merge() const { return scratch_.path() / "merge"; }
  stdfs::path backup() const { return scratch_.path() / "backup"; }

  test::ScopedTempDir scratch_;
  RunSettings settings_;
  test::RecordingConsole console_;
  RunState run_{settings_, console_};
  Executor executor_{GetParam()};
};

// The merge directory's leftovers are settled first, then the backup
// directory's; nothing is touched or said before settle().
TEST_P(EarlierRunLeftoversTest, SettlesTheMergeDirectoryFirstAndOnlyWhenAsked) {
  const stdfs::path mergeSummary = merge() / ".mcmerge-99-1-3_045000.mc.tmp";
  const stdfs::path backupCopy = backup() / ".mcmerge-99-2-3_045012.mc.tmp";
  test::writeFile(mergeSummary, "a summary cut short");
  test::writeFile(merge() / "3_045012.mc", "header\n10,12\n");
  test::writeFile(backupCopy, "header\n10,12\n");
  test::writeFile(backup() / "3_045012.mc", "header\n10,12\n");

  EarlierRunLeftovers leftovers(run_, executor_, EarlierRunLeftovers::MergeDirectory::mayHoldTemporaries);
  EXPECT_TRUE(stdfs::exists(mergeSummary));
  EXPECT_EQ(console_.text(), "");
  leftovers.settle();
  leftovers.settle();

  EXPECT_EQ(console_.text(), "\n-> removing temporary file " + fs::narrow(mergeSummary) +
                                 " left by an interrupted run\n\n-> removing temporary file " +
                                 fs::narrow(backupCopy) + " left by an interrupted run\n");
  EXPECT_FALSE(stdfs::exists(mergeSummary));
  EXPECT_FALSE(stdfs::exists(backupCopy));
}

// After a clean end the merge directory is not listed: a name there that
// looks like a temporary file is not one of a run's and stays; the backup
// directory, which has no lock, is still cleared.
TEST_P(EarlierRunLeftoversTest, AMergeDirectoryWithoutTemporariesIsNotListed) {
  const stdfs::path mergeSummary = merge() / ".mcmerge-99-1-3_045000.mc.tmp";
  const stdfs::path backupCopy = backup() / ".mcmerge-99-2-3_045012.mc.tmp";
  test::writeFile(mergeSummary, "not left by a run");
  test::writeFile(backupCopy, "header\n10,12\n");
  test::writeFile(backup() / "3_045012.mc", "header\n10,12\n");
  std::vector<stdfs::path> listed;
  const test::ScopedFaultHook hook([&](std::string_view call, const stdfs::path& path) {
    if (call == "opendir") listed.push_back(path);
    return std::error_code{};
  });

  EarlierRunLeftovers leftovers(run_, executor_, EarlierRunLeftovers::MergeDirectory::holdsNoTemporaries);
  leftovers.settle();

  EXPECT_EQ(listed, std::vector<stdfs::path>{backup()});
  EXPECT_EQ(console_.text(),
            "\n-> removing temporary file " + fs::narrow(backupCopy) + " left by an interrupted run\n");
  EXPECT_TRUE(stdfs::exists(mergeSummary));
  EXPECT_FALSE(leftovers.keptMergeTemporaries());
}

// The merge directory's listing fails beside the caller: the failure waits for
// settle(), where the run would have acted on what it found.
TEST_P(EarlierRunLeftoversTest, AFailedListingOfTheMergeDirectoryIsRaisedBySettle) {
  const test::ScopedFaultHook hook([this](std::string_view call, const stdfs::path& path) {
    if (call == "opendir" && path == merge()) return std::make_error_code(std::errc::io_error);
    return std::error_code{};
  });
  EarlierRunLeftovers leftovers(run_, executor_, EarlierRunLeftovers::MergeDirectory::mayHoldTemporaries);
  try {
    leftovers.settle();
    ADD_FAILURE() << "no failure raised";
  } catch (const fs::FileSystemError& error) {
    EXPECT_EQ(error.code(), std::make_error_code(std::errc::io_error));
  }
  EXPECT_EQ(console_.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Executors, EarlierRunLeftoversTest,
                         ::testing::Values(Executor::Mode::threads, Executor::Mode::callersThread),
                         [](const ::testing::TestParamInfo<Executor::Mode>& mode) {
                           return std::string(mode.param == Executor::Mode::threads ? "Threads" : "CallersThread");
                         });

}  // namespace
}  // namespace mcmerge
