/*
 * Exercises the thin layer over the system's file calls against real files in a scratch directory
 * that each test makes for itself. The calls return an error code that is false on success, and
 * hand results back through reference parameters, so a typical test opens a handle, passes it on
 * with its path, and then checks the disk by a second route such as readFile or std::filesystem. A
 * fault hook stands in where a failure cannot be had from the disk, and also records which calls
 * were made and in what order. What differs between Linux and Windows is chosen by the
 * preprocessor.
 */
#include "fs/native_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#ifdef __linux__
#include <fcntl.h>
#include <sys/resource.h>
#endif

#include "calls_one_after_another.h"
#include "file_tree.h"
#include "scoped_fault_hook.h"
#include "fs/fs_error.h"
#include "scoped_temp_dir.h"
#include "volumes.h"

namespace mcmerge::fs {
namespace {

namespace stdfs = std::filesystem;
using Path = stdfs::path;
using test::readFile;
using test::ScopedTempDir;
using test::writeFile;
using namespace std::string_literals;

// Bytes a text-mode stream would change: line ends, a NUL, and Ctrl-Z, which
// ends a text file on Windows.
const std::string awkwardBytes = "head\r\n10.5,\n\x00\x1a\xff,\r"s;

// Reads from the handle's current position until a call succeeds with a count of zero, which is
// the end of the file. The 17 awkward bytes need at least four calls that bring data and one that
// brings none. EXPECT is used because gtest's ASSERT macros return without a value, which a
// function returning a string cannot do; the loop therefore leaves by itself on an error.
std::string readAll(const native::FileHandle& file, const Path& path) {
  std::string content;
  char buffer[5];  // small, so that reading takes several calls
  for (;;) {
    std::size_t count = 0;
    const std::error_code error = native::read(file, path, buffer, sizeof buffer, count);
    EXPECT_FALSE(error) << error.message();
    if (error || count == 0) return content;
    content.append(buffer, count);
  }
}

TEST(NativeFile, WritesAndReadsEveryByteUnchanged) {
  ScopedTempDir scratch;
  const Path path = scratch.path() / "3_045012.mc";
  native::FileHandle output;
  ASSERT_FALSE(native::createNew(path, output));
  std::size_t written = 0;
  ASSERT_FALSE(native::write(output, path, awkwardBytes.data(), awkwardBytes.size(), written));
  EXPECT_EQ(written, awkwardBytes.size());
  EXPECT_FALSE(native::flushToDisk(output, path));
  // Closed by hand rather than left to the destructor, so that an error from closing is seen. The
  // handle must then count as closed.
  EXPECT_FALSE(output.close(path));
  EXPECT_FALSE(output.isOpen());

  native::FileHandle input;
  ASSERT_FALSE(native::openForReading(path, input));
  EXPECT_EQ(readAll(input, path), awkwardBytes);
  // The second reading does not go through native::read, so a fault that writing and reading had
  // in common would still show.
  EXPECT_EQ(readFile(path), awkwardBytes);
}

TEST(NativeFile, CreateNewRefusesATakenName) {
  ScopedTempDir scratch;
  const Path path = scratch.path() / "taken.mc";
  writeFile(path, "old");
  native::FileHandle file;
  const std::error_code error = native::createNew(path, file);
  // Comparing with std::errc goes through the portable error condition, so the same line holds for
  // the system's own code on either platform.
  EXPECT_EQ(error, std::errc::file_exists) << error.message();
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(readFile(path), "old");
}

TEST(NativeFile, OpenForReadingAMissingFileIsNotFound) {
  ScopedTempDir scratch;
  native::FileHandle file;
  const std::error_code error = native::openForReading(scratch.path() / "missing.mc", file);
  EXPECT_TRUE(isNotFound(error)) << error.message();
  EXPECT_FALSE(file.isOpen());
}

TEST(NativeFile, StatusTellsWhatTheFileIsAndWhichItIs) {
  ScopedTempDir scratch;
  writeFile(scratch.path() / "3_045012.mc", "xyz");
  stdfs::create_directory(scratch.path() / "3_045013.mc");
  std::vector<native::FileIdentity> identities;
  // The directory is named like a data file, so the kind can only come from the system and not
  // from the name. Opening for reading has to work on a directory too.
  for (const auto& [name, kind] : {std::pair{"3_045012.mc", native::FileKind::regular},
                                   std::pair{"3_045013.mc", native::FileKind::directory}}) {
    const Path path = scratch.path() / name;
    native::FileHandle file;
    ASSERT_FALSE(native::openForReading(path, file)) << name;
    native::FileStatus status;
    ASSERT_FALSE(native::readStatus(file, path, status)) << name;
    EXPECT_EQ(status.kind, kind) << name;
    identities.push_back(status.identity);
    // Starts as a kind that neither entry has, so a call that succeeds without setting it fails
    // the comparison below.
    native::FileKind linkKind = native::FileKind::other;
    EXPECT_FALSE(native::readLinkKind(path, linkKind));
    EXPECT_EQ(linkKind, kind) << name;
  }
  EXPECT_NE(identities[0], identities[1]);
  // A second handle on the first file must give the same identity, which shows that the identity
  // belongs to the file and not to the handle.
  native::FileHandle again;
  native::FileStatus status;
  ASSERT_FALSE(native::openForReading(scratch.path() / "3_045012.mc", again));
  ASSERT_FALSE(native::readStatus(again, scratch.path() / "3_045012.mc", status));
  EXPECT_EQ(status.identity, identities[0]);
  EXPECT_EQ(status.size, 3u);
}

// The copy must carry the time to the system's full precision, finer than the
// whole seconds std::filesystem shows on Windows.
TEST(NativeFile, SetTimesGivesACopyItsSourcesLastWriteTimeExactly) {
  ScopedTempDir scratch;
  const Path source = scratch.path() / "source.mc";
  const Path copy = scratch.path() / "copy.mc";
  {
    native::FileHandle file;
    ASSERT_FALSE(native::createNew(source, file));
    native::FileStatus status;
    ASSERT_FALSE(native::readStatus(file, source, status));
    // Starts from the file's real times and changes only the last write. Going back an hour keeps
    // a copy made moments later from matching by chance.
    native::FileTimes past = status.times;
#ifdef _WIN32
    constexpr std::uint64_t second = 10'000'000;  // in 100 ns steps
    // The division drops the part below a second, 3600 whole seconds are taken off, and 1,234,567
    // steps of 100 ns are added, which leaves a time ending in .1234567 s.
    past.lastWrite = (past.lastWrite / second - 3600) * second + 1'234'567;
#else
    past.lastWrite.tv_sec -= 3600;
    past.lastWrite.tv_nsec = 123'456'789;
#endif
    ASSERT_FALSE(native::setTimes(file, source, past));
    ASSERT_FALSE(file.close(source));
  }

  native::FileHandle sourceFile;
  // The times are read back through a fresh handle, so what is passed to the copy is what the file
  // system stored, not what the test asked for.
  ASSERT_FALSE(native::openForReading(source, sourceFile));
  native::FileStatus sourceStatus;
  ASSERT_FALSE(native::readStatus(sourceFile, source, sourceStatus));
  native::FileHandle copyFile;
  ASSERT_FALSE(native::createNew(copy, copyFile));
  EXPECT_FALSE(native::setTimes(copyFile, copy, sourceStatus.times));
  EXPECT_FALSE(copyFile.close(copy));

  native::FileHandle copied;
  ASSERT_FALSE(native::openForReading(copy, copied));
  native::FileStatus copyStatus;
  ASSERT_FALSE(native::readStatus(copied, copy, copyStatus));
#ifdef _WIN32
  // Guards the comparison after it: had the file system dropped the fraction, two rounded times
  // would be equal and prove nothing about precision.
  EXPECT_EQ(sourceStatus.times.lastWrite % 10'000'000, 1'234'567u) << "the sub-second part was set";
  EXPECT_EQ(copyStatus.times.lastWrite, sourceStatus.times.lastWrite);
#else
  // Guards the comparisons after it: had the file system dropped the nanoseconds, two rounded
  // times would be equal and prove nothing about precision.
  EXPECT_EQ(sourceStatus.times.lastWrite.tv_nsec, 123'456'789) << "the sub-second part was set";
  EXPECT_EQ(copyStatus.times.lastWrite.tv_sec, sourceStatus.times.lastWrite.tv_sec);
  EXPECT_EQ(copyStatus.times.lastWrite.tv_nsec, sourceStatus.times.lastWrite.tv_nsec);
#endif
  EXPECT_EQ(stdfs::last_write_time(copy), stdfs::last_write_time(source));
}

TEST(NativeFile, RenameWithoutReplacingRefusesATakenName) {
  ScopedTempDir scratch;
  const Path from = scratch.path() / "3_045012.mc";
  const Path to = scratch.path() / "merge.mc";
  writeFile(from, "new");
  writeFile(to, "old");
  const std::error_code error = native::renameWithoutReplacing(from, to);
  EXPECT_EQ(error, std::errc::file_exists) << error.message();
  EXPECT_EQ(readFile(from), "new");
  EXPECT_EQ(readFile(to), "old");

  // The same source then moves to a free name, so the refusal above was due to the taken name and
  // to nothing else.
  const Path free = scratch.path() / "free.mc";
  EXPECT_FALSE(native::renameWithoutReplacing(from, free));
  EXPECT_FALSE(stdfs::exists(from));
  EXPECT_EQ(readFile(free), "new");
}

TEST(NativeFile, RenameReplacingReplacesATakenName) {
  ScopedTempDir scratch;
  const Path from = scratch.path() / ".mcmerge-1-0.tmp";
  const Path to = scratch.path() / "3_045000.mc";
  writeFile(from, "new");
  writeFile(to, "old");
  EXPECT_FALSE(native::renameReplacing(from, to));
  EXPECT_FALSE(stdfs::exists(from));
  EXPECT_EQ(readFile(to), "new");
}

TEST(NativeFile, RemoveFileDeletesAndReportsAMissingFileAsNotFound) {
  ScopedTempDir scratch;
  const Path path = scratch.path() / "3_045000.mc";
  writeFile(path, "x");
  EXPECT_FALSE(native::removeFile(path));
  EXPECT_FALSE(stdfs::exists(path));
  // The second removal finds the name gone, and this must come back as an error that isNotFound
  // recognises rather than as success.
  const std::error_code error = native::removeFile(path);
  EXPECT_TRUE(isNotFound(error)) << error.message();
}

TEST(NativeFile, EveryCallAsksTheFaultSeamFirstUnderItsName) {
  ScopedTempDir scratch;
  const Path existing = scratch.path() / "existing.mc";
  const Path created = scratch.path() / "created.mc";
  writeFile(existing, "data");
  // Opened before the hook is installed, because afterwards every open fails, and the calls below
  // that take a handle need an open one.
  native::FileHandle open;
  ASSERT_FALSE(native::openForReading(existing, open));

  std::vector<std::string> calls;
  const std::error_code ioError = std::make_error_code(std::errc::io_error);
  // The hook captures the list and the error by reference, so both are declared before the guard
  // and outlive it. It answers each call with the same error after noting its name.
  const test::ScopedFaultHook guard([&](std::string_view call, const stdfs::path&) {
    calls.emplace_back(call);
    return ioError;
  });
  native::FileHandle file;
  native::FileStatus status;
  char buffer[4];
  // Starts at a value other than zero, so the check after the failed read shows that read resets
  // the count even when it fails.
  std::size_t count = 7;
  EXPECT_EQ(native::openForReading(existing, file), ioError);
  EXPECT_EQ(native::createNew(created, file), ioError);
  EXPECT_EQ(native::readStatus(open, existing, status), ioError);
  EXPECT_EQ(native::read(open, existing, buffer, sizeof buffer, count), ioError);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(native::write(open, existing, buffer, sizeof buffer, count), ioError);
  EXPECT_EQ(native::flushToDisk(open, existing), ioError);
  EXPECT_EQ(native::setTimes(open, existing, status.times), ioError);
  EXPECT_EQ(native::renameReplacing(existing, created), ioError);
  EXPECT_EQ(native::renameWithoutReplacing(existing, created), ioError);
  EXPECT_EQ(native::removeFile(existing), ioError);
  native::FileKind kind = native::FileKind::other;
  EXPECT_EQ(native::readLinkKind(existing, kind), ioError);
  EXPECT_EQ(native::seekToStart(open, existing), ioError);
  EXPECT_EQ(open.close(existing), ioError);
  EXPECT_EQ(native::flushDirectory(scratch.path()), ioError);

  // Names are those of the operation, not of the function: openForReading and createNew both ask
  // as "open", and both renames as "rename". The list is in the order of the calls above, so a
  // call added there needs its name at the same place here.
  EXPECT_EQ(calls, (std::vector<std::string>{"open", "open", "stat", "read", "write", "fsync", "utimens", "rename",
                                             "rename", "unlink", "lstat", "seek", "close", "fsync_directory"}));
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(readFile(existing), "data");
  EXPECT_FALSE(stdfs::exists(created)) << "a failed call must not reach the system";
}

// A writer, in any process and this one too, is seen while it holds the file
// open, and no longer once it lets go; asking leaves nothing held that would
// keep a writer waiting.
TEST(NativeFile, FindWriterSeesAWriterWhileItHoldsTheFile) {
  ScopedTempDir scratch;
  const Path path = scratch.path() / "3_045012.mc";
  writeFile(path, "data");
  native::FileHandle file;
  ASSERT_FALSE(native::openForReading(path, file));
  // Starts as true, so the first check shows that the call itself clears it when nobody is
  // writing.
  bool held = true;

  EXPECT_FALSE(native::findWriter(file, path, held));
  EXPECT_FALSE(held);
#ifdef __linux__
  // F_UNLCK is the system's answer when no lease is held on the file, so the question above left
  // none behind.
  EXPECT_EQ(::fcntl(static_cast<int>(file.value()), F_GETLEASE), F_UNLCK);
#endif
  {
    // Append mode opens the file for writing without emptying it. The stream closes at the end of
    // the block, which is what turns the next answer back to false.
    std::ofstream writer(path, std::ios::binary | std::ios::app);
    ASSERT_TRUE(writer.is_open());
    EXPECT_FALSE(native::findWriter(file, path, held));
    EXPECT_TRUE(held);
  }
  EXPECT_FALSE(native::findWriter(file, path, held));
  EXPECT_FALSE(held);

  // The answer of a file system without leases: the system cannot tell.
  const test::ScopedFaultHook refusal([](std::string_view call, const stdfs::path&) {
    return call == "lease" ? std::make_error_code(std::errc::invalid_argument) : std::error_code{};
  });
  EXPECT_EQ(native::findWriter(file, path, held), std::errc::invalid_argument);
  EXPECT_FALSE(held);
}

// Many files are made durable at the cost of about one: a file system flushed
// as a whole once per directory, or else each file on its own. A failure names
// the file it concerns, and only the files before it count as durable.
TEST(NativeFile, FlushTogetherFlushesEachDirectoryOnceOrElseEachFile) {
  ScopedTempDir scratch;
  // Two files share directory a and one is alone in b, so flushing by directory takes two calls
  // and flushing by file takes three.
  const std::vector<Path> paths{scratch.path() / "a" / "1", scratch.path() / "a" / "2", scratch.path() / "b" / "3"};
  std::vector<native::FileHandle> files(paths.size());
  for (std::size_t index = 0; index < paths.size(); ++index) {
    stdfs::create_directories(paths[index].parent_path());
    ASSERT_FALSE(native::createNew(paths[index], files[index]));
  }
  std::vector<native::FileToFlush> group;
  for (std::size_t index = 0; index < paths.size(); ++index) group.push_back({files[index], paths[index]});

  std::vector<std::pair<std::string, Path>> flushes;
  // The hook holds this by reference, so the second half of the test can choose a failing flush
  // without installing another hook.
  int failingFlush = 0;  // which flush fails, counting from 1; 0: none
  const test::ScopedFaultHook guard([&](std::string_view call, const Path& path) -> std::error_code {
    if (call != "fsync" && call != "syncfs") return {};
    // Noted before the count is compared, so the size is the number of the current flush, counting
    // from 1. Clearing the list starts the count again.
    flushes.emplace_back(call, path);
    return static_cast<int>(flushes.size()) == failingFlush ? std::make_error_code(std::errc::io_error)
                                                            : std::error_code{};
  });
  std::size_t failed = 99;
  test::CallsOneAfterAnother oneAfterAnother;
  EXPECT_FALSE(native::flushTogether(group, failed, oneAfterAnother));
  ASSERT_FALSE(flushes.empty());
  // Which way is taken depends on the system, so the first recorded flush decides what to expect.
  // A directory flushed as a whole is reported under its first file: paths[0] for a, paths[2] for
  // b.
  const bool asAWhole = flushes.front().first == "syncfs";
  const std::vector<std::pair<std::string, Path>> expected =
      asAWhole ? std::vector<std::pair<std::string, Path>>{{"syncfs", paths[0]}, {"syncfs", paths[2]}}
               : std::vector<std::pair<std::string, Path>>{{"fsync", paths[0]}, {"fsync", paths[1]}, {"fsync", paths[2]}};
  EXPECT_EQ(flushes, expected);

  flushes.clear();
  failingFlush = 2;
  EXPECT_EQ(native::flushTogether(group, failed, oneAfterAnother), std::make_error_code(std::errc::io_error));
  // When flushing as a whole, the second flush is that of directory b, whose first file has index
  // 2, so files 0 and 1 count as durable. File by file, the second flush is index 1, and only file
  // 0 does.
  EXPECT_EQ(failed, asAWhole ? 2u : 1u);
}

TEST(NativeFile, RenameWithoutReplacingReportsAnotherVolumeAsCrossDevice) {
  ScopedTempDir scratch;
  if (!test::onDifferentVolumes(scratch.path(), test::otherFileSystem)) {
    GTEST_SKIP() << "needs " << test::otherFileSystem << " on a file system other than the scratch directory's";
  }
  const ScopedTempDir otherScratch(test::otherFileSystem);
  const Path from = scratch.path() / "3_045012.mc";
  const Path to = otherScratch.path() / "3_045012.mc";
  writeFile(from, "data");
  // A rename cannot cross file systems. The call must say so and leave both sides as they were,
  // without falling back to copying.
  const std::error_code error = native::renameWithoutReplacing(from, to);
  EXPECT_EQ(error, std::errc::cross_device_link) << error.message();
  EXPECT_EQ(readFile(from), "data");
  EXPECT_FALSE(stdfs::exists(to));
}

#ifdef __linux__
// The process's table of open files, as the system reports it.
struct OpenFileTable {
  std::size_t slots = 0;  // room for this many, open or not
  std::size_t open = 0;
};

// Takes a snapshot from /proc. The count of open files includes the status stream and the handle
// that lists the directory, but these are in each snapshot alike, so comparing two snapshots is
// still exact.
OpenFileTable openFileTable() {
  OpenFileTable table;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // "FDSize:" is seven characters long, and std::stoul skips the blanks before the number.
    if (line.rfind("FDSize:", 0) == 0) table.slots = std::stoul(line.substr(7));
  }
  for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator("/proc/self/fd")) ++table.open;
  return table;
}

// Room is made up front, as far as the process's limit allows, and nothing is
// left open for it.
TEST(NativeFile, MakesRoomForOpenFilesUpToTheLimitAndLeavesNoneOpen) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  const OpenFileTable before = openFileTable();
  // Above the room the table has now, and below what the room asked for.
  const rlim_t lowLimit = before.slots + 100;
  const std::size_t wanted = 2 * lowLimit;
  if (original.rlim_cur < wanted) GTEST_SKIP() << "needs a limit of at least " << wanted << " open files";

  rlimit lowered = original;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again without special rights.
  lowered.rlim_cur = lowLimit;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  native::makeRoomForOpenFiles(wanted);
  const OpenFileTable underLimit = openFileTable();
  // Restored before the results are checked, so that neither the checks nor later tests run under
  // the low limit.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
  EXPECT_GE(underLimit.slots, lowLimit) << "a limit below the room asked for still gets what it allows";
  EXPECT_EQ(underLimit.open, before.open);

  native::makeRoomForOpenFiles(wanted);
  const OpenFileTable after = openFileTable();
  EXPECT_GE(after.slots, wanted);
  EXPECT_EQ(after.open, before.open);
}
#endif

#ifdef _WIN32
// The layer hands Windows' own error codes up and compares them with the
// portable conditions; this is what lets one fs_ops.cpp serve both systems.
TEST(NativeFile, WindowsCodesCompareEqualToThePortableConditions) {
  auto windows = [](DWORD code) { return std::error_code(static_cast<int>(code), std::system_category()); };
  EXPECT_EQ(windows(ERROR_NOT_SAME_DEVICE), std::errc::cross_device_link);
  EXPECT_EQ(windows(ERROR_FILE_EXISTS), std::errc::file_exists);
  EXPECT_EQ(windows(ERROR_ALREADY_EXISTS), std::errc::file_exists);
  EXPECT_TRUE(isNotFound(windows(ERROR_FILE_NOT_FOUND)));
  // A missing directory, a name Windows does not accept and an unreachable network path all count
  // as not found, as a missing file does. Denied access must not, since the file may well be
  // there.
  EXPECT_TRUE(isNotFound(windows(ERROR_PATH_NOT_FOUND)));
  EXPECT_TRUE(isNotFound(windows(ERROR_INVALID_NAME)));
  EXPECT_TRUE(isNotFound(windows(ERROR_BAD_NETPATH)));
  EXPECT_FALSE(isNotFound(windows(ERROR_ACCESS_DENIED)));
}
#endif

}  // namespace
}  // namespace mcmerge::fs
