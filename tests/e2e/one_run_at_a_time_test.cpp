// One run at a time per merge directory: a run holds the system's lock on the
// merge directory's lock file for its whole pass, and a run that finds it held
// changes nothing and ends with status 75, the conventional "try again later".

#include <cerrno>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "board_files.h"
#include "fault_plan.h"
#include "fs/directory_lock.h"
#include "merge_lines.h"
#include "paused_tool.h"
#include "run_output.h"
#include "tool_test.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;
using Tree = std::map<std::string, std::string>;
using namespace lines;

const std::string lockFileName(fs::lockFileName);

class OneRunAtATimeTest : public ToolTest {
 protected:
  /// The start of a run's output up to the merge directory's "-> using path"
  /// line: all that a refused run prints before its error line. The backup
  /// directory comes later, so a refused run never makes one.
  std::string validationLines(bool withBackup = false) const {
    const std::string start = startOfRun(withBackup);
    return start.substr(0, start.find(withBackup ? "-> validating directory \"<tmp>/backup\"" : "\nReading from \""));
  }

  /// The input and merge directories, each as readTree shows it.
  std::vector<Tree> trees() const { return {readTree(in()), readTree(merge())}; }

  void writeArrivals(const std::vector<std::string>& names) const {
    for (const std::string& name : names) writeFile(in() / name, boards::tenAndTwelve);
  }
};

struct HeldLockCase {
  const char* label;
  bool withBackup;
};
void PrintTo(const HeldLockCase& testCase, std::ostream* out) { *out << testCase.label; }

class HeldLockTest : public OneRunAtATimeTest, public ::testing::WithParamInterface<HeldLockCase> {};

INSTANTIATE_TEST_SUITE_P(Directories, HeldLockTest,
                         ::testing::Values(HeldLockCase{"InputAndMerge", false},
                                           HeldLockCase{"InputMergeAndBackup", true}),
                         caseName<HeldLockCase>);

// The test process stands in for a run that holds the merge directory. The
// backup directory does not exist yet, as with a TIMESTAMP in its name.
TEST_P(HeldLockTest, RunIsRefusedAfterValidationAndChangesNothing) {
  const bool withBackup = GetParam().withBackup;
  writeArrivals({"3_045012.mc"});
  writeFile(merge() / "3_045001.mc", boards::tenAndTwelveAgain);
  writeFile(merge() / ".mcmerge-pending", "3_045000.mc\n");
  fs::DirectoryLock held;
  ASSERT_TRUE(held.tryLock(merge()));
  const std::vector<Tree> before = trees();

  const ToolRun result = run(standardArguments(withBackup));

  EXPECT_EQ(result.exitStatus, 75);
  EXPECT_EQ(result.output, validationLines(withBackup) + errorLine("another run is merging into \"<tmp>/merge\""));
  EXPECT_EQ(trees(), before);
  EXPECT_FALSE(stdfs::exists(backup()));
  EXPECT_EQ(readFile(merge() / lockFileName), "");
}

// A lock file that cannot be opened or locked ends the run as a failure of the
// merge directory would, before anything is touched.
struct LockFailureCase {
  const char* label;
  std::string faults;  // for the fault-injected tool; none: the cause is real
  std::string message;
};
void PrintTo(const LockFailureCase& testCase, std::ostream* out) { *out << testCase.label; }

class LockFailureTest : public OneRunAtATimeTest, public ::testing::WithParamInterface<LockFailureCase> {};

#ifdef _WIN32
// A directory cannot be opened as a file without backup semantics.
const std::string openingADirectory = std::error_code(ERROR_ACCESS_DENIED, std::system_category()).message();
#else
const std::string openingADirectory = std::generic_category().message(EISDIR);
#endif

INSTANTIATE_TEST_SUITE_P(Causes, LockFailureTest,
                         ::testing::Values(LockFailureCase{"OpenRefused", "open@/merge/.mcmerge-lock=EACCES",
                                                           "open: " + std::generic_category().message(EACCES)},
                                           LockFailureCase{"LockRefused", "lock@/merge/.mcmerge-lock=EIO",
                                                           "lock: " + std::generic_category().message(EIO)},
                                           LockFailureCase{"DirectoryUnderTheLockFileName", "",
                                                           "open: " + openingADirectory}),
                         caseName<LockFailureCase>);

TEST_P(LockFailureTest, EndsTheRunWithAnErrorNamingTheLockFile) {
  const LockFailureCase& failure = GetParam();
  writeArrivals({"3_045012.mc"});
  if (failure.faults.empty()) stdfs::create_directory(merge() / lockFileName);
  const std::vector<Tree> before = trees();
  ToolOptions options;
  options.environment = {{"MCMERGE_FAULTS", failure.faults}};

  const ToolRun result = run(standardArguments(false), options, faultInjectedBinary);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, validationLines() + errorLine(failure.message + ": \"<tmp>/merge/.mcmerge-lock\""));
  EXPECT_EQ(trees(), before);
}

// The lock file is the program's own: it stays after the run, is never
// reported, never read as data and never taken for a leftover temporary file.
TEST_F(OneRunAtATimeTest, LockFileStaysUnreportedAcrossRuns) {
  writeArrivals({"3_045012.mc"});

  const ToolRun first = run(standardArguments(false));
  ASSERT_EQ(first.exitStatus, 0) << first.output;
  EXPECT_TRUE(stdfs::is_regular_file(merge() / lockFileName));
  const std::string markOfTheFirst = readFile(merge() / lockFileName);
  EXPECT_NE(markOfTheFirst, "") << "a clean end leaves its mark";
  writeArrivals({"3_045013.mc"});

  const ToolRun second = run(standardArguments(false));

  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(RunOutput::of(second.output),
            RunOutput::of(startOfRun(false) + found("3_045013.mc") + identity(identityOf("3_045013.mc")) +
                          moving("3_045013.mc", "3_045013.mc") + scheduling("3_045000.mc") + removalPhase +
                          rebuildPhase + rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                          reading(identityOf("3_045012.mc"), "3_045012.mc", 2) +
                          reading(identityOf("3_045013.mc"), "3_045013.mc", 2) + boardTotals(boards::resultOfFour) +
                          report(1, 0, 1, 0, 2, 4)));
  const std::string markOfTheSecond = readFile(merge() / lockFileName);
  EXPECT_NE(markOfTheSecond, "");
  EXPECT_NE(markOfTheSecond, markOfTheFirst) << "the mark names the directory as the second run left it";
}

// A run started by hand while a scheduled one is inside its pass: the first run
// has noted its kiln runs as pending and moved one file when the second starts.
TEST_F(OneRunAtATimeTest, RunStartedWhileAnotherIsInItsPassIsRefusedAndTheFirstCompletes) {
  const std::vector<std::string> arrivals{"3_045012.mc", "4_046012.mc", "5_047012.mc"};
  writeArrivals(arrivals);
  PausedTool first(standardArguments(false), "rename@/in/#2");
  ASSERT_TRUE(first.holds()) << "the first run never reached its second move";
  const std::vector<Tree> duringFirst = trees();
  ASSERT_EQ(duringFirst[1].count(".mcmerge-pending"), 1u) << "the first run is not inside its pass";

  const ToolRun second = run(standardArguments(false));

  EXPECT_EQ(second.exitStatus, 75);
  EXPECT_EQ(second.output, validationLines() + errorLine("another run is merging into \"<tmp>/merge\""));
  EXPECT_EQ(trees(), duringFirst);

  ToolRun firstResult = first.finish();
  firstResult.output = canonicalOutput(firstResult.output, root());

  EXPECT_EQ(firstResult.exitStatus, 0);
  EXPECT_EQ(firstResult.errorOutput, "");
  std::string expected = startOfRun(false);
  for (const std::string& name : arrivals) {
    expected +=
        found(name) + identity(identityOf(name)) + moving(name, name) + scheduling(name.substr(0, 5) + "000.mc");
  }
  expected += removalPhase + rebuildPhase;
  for (const std::string& name : arrivals) {
    const std::string summary = name.substr(0, 5) + "000.mc";
    expected += rebuilding(identityOf(summary), summary) + reading(identityOf(name), name, 2) +
                boardTotals(boards::resultOfTwo);
  }
  expected += report(3, 0, 3, 0, 3, 6);
  EXPECT_EQ(RunOutput::of(firstResult.output), RunOutput::of(expected));
  Tree merged;
  for (const std::string& name : arrivals) {
    merged[name] = boards::tenAndTwelve;
    merged[name.substr(0, 5) + "000.mc"] = boards::summaryOfTwo;
  }
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readTree(merge()), merged);

  // The first run's lock ended with it.
  const ToolRun third = run(standardArguments(false));
  EXPECT_EQ(third.exitStatus, 0);
  EXPECT_EQ(third.output, startOfRun(false) + removalPhase + rebuildPhase + report(0, 0, 0, 0, 0, 0));
}

#ifndef _WIN32
// The ways another account can try to hold a file it may only read: flock(1)
// takes flock's exclusive lock (`flock -n`) or its shared one (`flock -s`) on
// a descriptor opened for reading; a program can take a record lock for
// reading, the process's own or one of its opening of the file.
enum class ForeignLock { flockExclusive, flockShared, recordReadLock, openFileReadLock, openFileWriteLock };

struct ForeignHolderCase {
  const char* label;
  ForeignLock lock;
  bool lockFileReadableByAll;  // left so by an earlier version: mode 644
};
void PrintTo(const ForeignHolderCase& testCase, std::ostream* out) { *out << testCase.label; }

// A process of `user` that opens `path` for reading, as an account without
// the right to write it can, tries to hold it with `lock`, and keeps whatever
// it got until it is destroyed.
class ForeignLockHolder {
 public:
  ForeignLockHolder(const stdfs::path& path, ForeignLock lock, std::pair<UserId, GroupId> user) {
    int report[2];
    int release[2];
    if (::pipe(report) != 0 || ::pipe(release) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    child_ = ::fork();
    if (child_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (child_ == 0) {
      ::close(report[0]);
      ::close(release[1]);
      char outcome = 'u';  // could not become the user
      if (::setgroups(0, nullptr) == 0 && ::setgid(user.second) == 0 && ::setuid(user.first) == 0) {
        const int file = ::open(path.c_str(), O_RDONLY | O_NOCTTY);
        outcome = file < 0 ? 'o' : take(file, lock) ? 'h' : 'r';  // not opened, held, refused
      }
      if (::write(report[1], &outcome, 1) != 1) ::_exit(1);
      char ignored = 0;
      while (::read(release[0], &ignored, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(release[0]);
    release_ = release[1];
    if (::read(report[0], &outcome_, 1) != 1) outcome_ = '?';
    ::close(report[0]);
  }
  ~ForeignLockHolder() {
    ::close(release_);
    ::waitpid(child_, nullptr, 0);
  }
  ForeignLockHolder(const ForeignLockHolder&) = delete;
  ForeignLockHolder& operator=(const ForeignLockHolder&) = delete;

  /// 'h' when it holds the lock, 'r' when the lock was refused, 'o' when the
  /// file could not be opened, 'u' when the process could not become the user.
  char outcome() const { return outcome_; }

 private:
  static bool take(int file, ForeignLock lock) {
    struct flock range {};
    range.l_whence = SEEK_SET;
    range.l_type = lock == ForeignLock::openFileWriteLock ? F_WRLCK : F_RDLCK;
    switch (lock) {
      case ForeignLock::flockExclusive:
        return ::flock(file, LOCK_EX | LOCK_NB) == 0;
      case ForeignLock::flockShared:
        return ::flock(file, LOCK_SH | LOCK_NB) == 0;
      case ForeignLock::recordReadLock:
        return ::fcntl(file, F_SETLK, &range) == 0;
      case ForeignLock::openFileReadLock:
      case ForeignLock::openFileWriteLock:
        return ::fcntl(file, F_OFD_SETLK, &range) == 0;
    }
    return false;
  }

  pid_t child_ = -1;
  int release_ = -1;
  char outcome_ = '?';
};

class ForeignHolderTest : public OneRunAtATimeTest, public ::testing::WithParamInterface<ForeignHolderCase> {};

INSTANTIATE_TEST_SUITE_P(
    Locks, ForeignHolderTest,
    ::testing::Values(ForeignHolderCase{"FlockExclusive", ForeignLock::flockExclusive, false},
                      ForeignHolderCase{"FlockShared", ForeignLock::flockShared, false},
                      ForeignHolderCase{"RecordReadLock", ForeignLock::recordReadLock, false},
                      ForeignHolderCase{"OpenFileReadLock", ForeignLock::openFileReadLock, false},
                      ForeignHolderCase{"OpenFileWriteLock", ForeignLock::openFileWriteLock, false},
                      ForeignHolderCase{"FlockExclusiveOnALockFileReadableByAll", ForeignLock::flockExclusive, true},
                      ForeignHolderCase{"RecordReadLockOnALockFileReadableByAll", ForeignLock::recordReadLock, true}),
    caseName<ForeignHolderCase>);

// Only an account that may write the merge directory's lock file can hold the
// run's lock: one that may only read the directory (here `nobody`, on a merge
// directory and lock file of root's) cannot stop the runs by holding it. A
// lock file an earlier version left readable by all is read-protected by the
// next run, before anyone tries.
TEST_P(ForeignHolderTest, AnAccountThatMayOnlyReadCannotStopTheRuns) {
  MCMERGE_SKIP_WITHOUT_UNPRIVILEGED_USER();
  if (!runningAsRoot()) GTEST_SKIP() << "only root can start a process as another user";
  const ForeignHolderCase& holder = GetParam();
  stdfs::permissions(root(), stdfs::perms(0755));
  stdfs::permissions(merge(), stdfs::perms(0755));
  ASSERT_EQ(run(standardArguments(false)).exitStatus, 0);
  if (holder.lockFileReadableByAll) {
    stdfs::permissions(merge() / lockFileName, stdfs::perms(0644));
    ASSERT_EQ(run(standardArguments(false)).exitStatus, 0);
  }
  writeArrivals({"3_045012.mc"});
  const ForeignLockHolder foreign(merge() / lockFileName, holder.lock, unprivilegedUser());
  ASSERT_NE(foreign.outcome(), 'u');

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(result.output, startOfRun(false) + found("3_045012.mc") + identity(identityOf("3_045012.mc")) +
                               moving("3_045012.mc", "3_045012.mc") + scheduling("3_045000.mc") + removalPhase +
                               rebuildPhase + rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                               reading(identityOf("3_045012.mc"), "3_045012.mc", 2) +
                               boardTotals(boards::resultOfTwo) + report(1, 0, 1, 0, 1, 2));
  EXPECT_EQ(readTree(in()), Tree{});
}
#endif

}  // namespace
}  // namespace mcmerge::test
