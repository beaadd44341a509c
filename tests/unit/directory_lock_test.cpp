/*
 * Checks that a DirectoryLock shuts out a second one on the same directory, and that a mark of a
 * clean end reaches the next holder through the lock file. Destroying a lock releases it, so the
 * tests hold one inside a block and then look at the file it left or lock the directory anew. The
 * fault tests put a hook on the layer's system calls that fails one chosen name, then expect a
 * FileSystemError worded for that call and path. The hook goes out of scope before the closing
 * attempt, which therefore meets only what the failure left behind.
 */
#include "fs/directory_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "file_tree.h"
#include "fs/fs_error.h"
#include "fs/path_text.h"
#include "scoped_fault_hook.h"
#include "scoped_temp_dir.h"

namespace mcmerge::fs {
namespace {

namespace stdfs = std::filesystem;
using test::readFile;
using test::ScopedTempDir;
using test::writeFile;

// The directory is made in SetUp because tryLock() does not make one: the open failure test below
// expects a missing directory to stay missing.
class DirectoryLockTest : public ::testing::Test {
 protected:
  stdfs::path directory() const { return scratch_.path() / "merge"; }
  stdfs::path lockFile() const { return directory() / stdfs::path(lockFileName); }
  void SetUp() override { stdfs::create_directories(directory()); }

  ScopedTempDir scratch_;
};

TEST_F(DirectoryLockTest, SecondLockFailsWhileTheFirstIsHeldAndSucceedsOnceItIsReleased) {
  // Held in an optional so that reset() can end this lock midway while `second` is still alive.
  std::optional<DirectoryLock> first(std::in_place);
  ASSERT_TRUE(first->tryLock(directory()));
  EXPECT_TRUE(first->isHeld());

  DirectoryLock second;
  EXPECT_FALSE(second.tryLock(directory()));
  EXPECT_FALSE(second.isHeld());
  // Asked twice because the first refusal has by now opened and given up the lock file. With POSIX
  // record locks, closing any descriptor of the file drops the process's lock on it, and this
  // attempt would then succeed.
  EXPECT_FALSE(second.tryLock(directory())) << "a refused attempt must not weaken the first lock";

  first.reset();
  DirectoryLock third;
  EXPECT_TRUE(third.tryLock(directory()));
  EXPECT_TRUE(third.isHeld());
}

TEST_F(DirectoryLockTest, DifferentDirectoriesAreLockedIndependently) {
  const stdfs::path other = scratch_.path() / "other-merge";
  stdfs::create_directories(other);
  DirectoryLock first;
  ASSERT_TRUE(first.tryLock(directory()));

  DirectoryLock second;
  EXPECT_TRUE(second.tryLock(other));
  EXPECT_TRUE(first.isHeld());
  // Shows that `second` really holds the other directory and did not merely answer true.
  DirectoryLock third;
  EXPECT_FALSE(third.tryLock(other));
}

TEST_F(DirectoryLockTest, TheLockFileIsCreatedEmptyAndOutlivesTheLock) {
  {
    DirectoryLock lock;
    ASSERT_TRUE(lock.tryLock(directory()));
    EXPECT_EQ(readFile(lockFile()), "");
  }
  // The file has to stay after release. On POSIX systems, removing it would let one process lock
  // the deleted file it had already opened while another locks a new file of the same name.
  EXPECT_TRUE(stdfs::is_regular_file(lockFile()));
  EXPECT_EQ(readFile(lockFile()), "");
#ifndef _WIN32
  const stdfs::perms permissions = stdfs::status(lockFile()).permissions();
  // Octal 07111 covers the set-user-ID, set-group-ID and sticky bits (07000) and the three execute
  // bits (0111), none of which may be set.
  EXPECT_EQ(permissions & stdfs::perms(07111), stdfs::perms::none);
  // A later holder writes its mark into this same file, so the owner must keep write permission.
  EXPECT_NE(permissions & stdfs::perms::owner_write, stdfs::perms::none);
#endif
}

TEST_F(DirectoryLockTest, AnExistingLockFileIsLockedAsItIs) {
  // Content that is no mark shows whether locking truncates or rewrites the file; it must read the
  // same after both a granted and a refused attempt.
  writeFile(lockFile(), "written by hand\n");
  {
    DirectoryLock lock;
    ASSERT_TRUE(lock.tryLock(directory()));
    DirectoryLock second;
    EXPECT_FALSE(second.tryLock(directory()));
  }
  EXPECT_EQ(readFile(lockFile()), "written by hand\n");
}

TEST_F(DirectoryLockTest, ASecondPathToTheDirectoryMeetsTheSameLock) {
  MCMERGE_SKIP_WITHOUT_SYMBOLIC_LINKS();
  const stdfs::path link = scratch_.path() / "link-to-merge";
  stdfs::create_directory_symlink(directory(), link);
  DirectoryLock first;
  // Locked through the link and then tried through the real path: a lock keyed on the path's text
  // would let both in.
  ASSERT_TRUE(first.tryLock(link));
  DirectoryLock second;
  EXPECT_FALSE(second.tryLock(directory()));
}

// A lock file that cannot be opened is a failure of the run's destination,
// named after the call and the lock file, never a lock taken or refused.
struct OpenFailureCase {
  // Becomes the end of the test's name, so it must be unique within its suite and use only
  // letters, digits and underscores, as GoogleTest demands.
  const char* label;
  bool directoryMissing;  // else a directory stands under the lock file's name
};

class DirectoryLockOpenFailureTest : public DirectoryLockTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(DirectoryLockOpenFailureTest, RaisesAnOpenErrorNamingTheLockFile) {
  const stdfs::path locked = GetParam().directoryMissing ? scratch_.path() / "absent" : directory();
  // A directory under the lock file's name cannot be opened as a file to write, so the open fails
  // although the locked directory exists.
  if (!GetParam().directoryMissing) stdfs::create_directory(lockFile());
  DirectoryLock lock;
  try {
    // The answer is ignored, since true and false would both be wrong here: only an exception
    // keeps the next line from failing the test.
    lock.tryLock(locked);
    ADD_FAILURE() << "no error raised";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.operation(), "open");
    EXPECT_EQ(error.paths(), std::vector<stdfs::path>{locked / stdfs::path(lockFileName)});
  }
  EXPECT_FALSE(lock.isHeld());
  EXPECT_FALSE(stdfs::exists(scratch_.path() / "absent"));
}

INSTANTIATE_TEST_SUITE_P(Causes, DirectoryLockOpenFailureTest,
                         ::testing::Values(OpenFailureCase{"DirectoryMissing", true},
                                           OpenFailureCase{"DirectoryUnderTheLockFileName", false}),
                         [](const ::testing::TestParamInfo<OpenFailureCase>& testCase) {
                           return std::string(testCase.param.label);
                         });

struct SeamCase {
  const char* label;
  const char* failedCall;
};

class DirectoryLockFaultTest : public DirectoryLockTest, public ::testing::WithParamInterface<SeamCase> {};

TEST_P(DirectoryLockFaultTest, AFailedCallIsRaisedUnderItsNameAndHoldsNothing) {
  const std::string failedCall = GetParam().failedCall;
  const std::error_code ioError = std::make_error_code(std::errc::io_error);
  std::vector<std::string> calls;
  std::vector<stdfs::path> paths;
  {
    // Notes each call and its path in order; an empty error code lets the call go on to the
    // system. Declared before the lock, the hook is still in place when the lock is destroyed, so
    // a call reported then would also show in the lists.
    const test::ScopedFaultHook guard([&](std::string_view call, const stdfs::path& path) {
      calls.emplace_back(call);
      paths.push_back(path);
      return call == failedCall ? ioError : std::error_code{};
    });
    DirectoryLock lock;
    try {
      lock.tryLock(directory());
      ADD_FAILURE() << "no error raised";
    } catch (const FileSystemError& error) {
      EXPECT_EQ(error.what(), fileSystemErrorText(failedCall, ioError, {lockFile()}));
    }
    EXPECT_FALSE(lock.isHeld());
  }
  const std::vector<std::string> everyCall{"open", "chmod", "lock"};
  // The calls up to and including the failed one: for "chmod" that is {"open", "chmod"}, so
  // nothing may be tried after a failure. The failed call must be one of `everyCall`, or the end
  // of this range would lie past its end.
  const std::vector<std::string> expectedCalls(
      everyCall.begin(), std::find(everyCall.begin(), everyCall.end(), failedCall) + 1);
  EXPECT_EQ(calls, expectedCalls);
  EXPECT_EQ(paths, std::vector<stdfs::path>(expectedCalls.size(), lockFile()));
  DirectoryLock afterwards;
  EXPECT_TRUE(afterwards.tryLock(directory())) << "a failed attempt must leave no lock behind";
}

INSTANTIATE_TEST_SUITE_P(Calls, DirectoryLockFaultTest,
                         ::testing::Values(SeamCase{"open", "open"}, SeamCase{"chmod", "chmod"},
                                           SeamCase{"lock", "lock"}),
                         [](const ::testing::TestParamInfo<SeamCase>& testCase) {
                           return std::string(testCase.param.label);
                         });

// The mark of a clean end: the next holder reads it, clearing it takes it away
// for good, and any change to the directory makes it stale.
TEST_F(DirectoryLockTest, TheMarkTellsTheNextHolderUntilClearedOrTheDirectoryChanges) {
  // Each use stands for a new holder: the lock is taken, read and released on return, so no other
  // lock on the directory may be held around it.
  const auto nextHolderSeesTheMark = [&] {
    DirectoryLock lock;
    EXPECT_TRUE(lock.tryLock(directory()));
    return lock.lastRunEndedCleanly();
  };
  {
    DirectoryLock lock;
    ASSERT_TRUE(lock.tryLock(directory()));
    EXPECT_FALSE(lock.lastRunEndedCleanly());
    lock.markCleanEnd();
  }
  EXPECT_TRUE(nextHolderSeesTheMark());
  EXPECT_TRUE(nextHolderSeesTheMark()) << "reading the mark must not spend it";
  {
    DirectoryLock lock;
    ASSERT_TRUE(lock.tryLock(directory()));
    lock.clearCleanEnd();
    EXPECT_FALSE(lock.lastRunEndedCleanly());
    EXPECT_EQ(readFile(lockFile()), "");
    // Marked again so that the last check can fail only through the change to the directory, not
    // because the mark was cleared.
    lock.markCleanEnd();
  }
  // Without the wait the new file could fall into the same step of the file system's clock as the
  // mark, leaving the directory's change time as it was.
  test::waitForALaterChangeTime(directory(), scratch_.path());
  writeFile(directory() / "3_045012.mc", "added after the mark\n");
  EXPECT_FALSE(nextHolderSeesTheMark());
}

// Each step of clearing and of making the mark fails under its own name,
// naming the lock file (or the directory, whose state the mark names).
struct MarkFaultCase {
  const char* label;
  bool clearing;  // else making the mark, after clearing the earlier one
  const char* failedCall;
  bool namesTheDirectory;  // else the lock file
  bool markLeft;           // what the next holder finds
};

class DirectoryLockMarkFaultTest : public DirectoryLockTest, public ::testing::WithParamInterface<MarkFaultCase> {};

TEST_P(DirectoryLockMarkFaultTest, AFailedStepIsRaisedUnderItsName) {
  const MarkFaultCase& fault = GetParam();
  {
    DirectoryLock lock;
    ASSERT_TRUE(lock.tryLock(directory()));
    lock.markCleanEnd();
  }
  {
    DirectoryLock lock;
    ASSERT_TRUE(lock.tryLock(directory()));
    ASSERT_TRUE(lock.lastRunEndedCleanly());
    // Done before the hook is in place, because clearing also calls truncate and fsync and would
    // otherwise take the fault meant for marking.
    if (!fault.clearing) lock.clearCleanEnd();
    const std::error_code ioError = std::make_error_code(std::errc::io_error);
    const test::ScopedFaultHook guard([&](std::string_view call, const stdfs::path&) {
      return call == fault.failedCall ? ioError : std::error_code{};
    });
    try {
      if (fault.clearing) {
        lock.clearCleanEnd();
      } else {
        lock.markCleanEnd();
      }
      ADD_FAILURE() << "no error raised";
    } catch (const FileSystemError& error) {
      EXPECT_EQ(error.what(), fileSystemErrorText(fault.failedCall, ioError,
                                                  {fault.namesTheDirectory ? directory() : lockFile()}));
    }
    // Unlike a failed tryLock(), a failed step on the mark leaves the lock held.
    EXPECT_TRUE(lock.isHeld());
  }
  DirectoryLock next;
  ASSERT_TRUE(next.tryLock(directory()));
  EXPECT_EQ(next.lastRunEndedCleanly(), fault.markLeft);
}

// A clearing that fails at truncate leaves the old mark in the file, so the next holder still
// finds it; one that fails at fsync has already emptied the file. When marking, the file was
// emptied beforehand, so a failure at stat, truncate or write leaves no mark.
INSTANTIATE_TEST_SUITE_P(
    Calls, DirectoryLockMarkFaultTest,
    ::testing::Values(MarkFaultCase{"ClearingTruncate", true, "truncate", false, true},
                      MarkFaultCase{"ClearingFsync", true, "fsync", false, false},
                      MarkFaultCase{"MarkingStat", false, "stat", true, false},
                      MarkFaultCase{"MarkingTruncate", false, "truncate", false, false},
                      MarkFaultCase{"MarkingWrite", false, "write", false, false},
                      // Written, not known durable: the directory was made durable before.
                      MarkFaultCase{"MarkingFsync", false, "fsync", false, true}),
    [](const ::testing::TestParamInfo<MarkFaultCase>& testCase) { return std::string(testCase.param.label); });

}  // namespace
}  // namespace mcmerge::fs
