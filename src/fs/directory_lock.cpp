#include "fs/directory_lock.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

#include "fs/fs_error.h"
#include "fs/temporary_file.h"

namespace mcmerge::fs {
namespace {

// The mark of a directory of status `directory`. Its whole text is compared,
// so an edited, cut or old mark never passes.
std::string markOf(const native::FileStatus& directory) {
  std::string nanoseconds = std::to_string(directory.changed.nanoseconds);
  nanoseconds.insert(0, 9 - std::min<std::size_t>(nanoseconds.size(), 9), '0');
  return "mcmerge ended cleanly: directory " + std::to_string(directory.identity.volume) + ":" +
         std::to_string(directory.identity.file) + " changed " + std::to_string(directory.changed.seconds) + "." +
         nanoseconds + "\n";
}

// Whether the mark in the lock file of status `lock` was written after the
// directory of status `directory` last changed, by the file system's own
// clock. Its write sets the lock file's change time by the same clock, cut to
// the same steps, and a later change to the directory takes a time no earlier
// than that: so where the mark's is later, any later change shows. Where the
// two are the same (a file system that keeps whole seconds, or a clock that
// has not ticked since), an entry added after the mark could leave the
// directory's time as the mark has it.
bool writtenAfterTheLastChange(const native::FileStatus& lock, const native::FileStatus& directory) {
  return lock.changed > directory.changed;
}

// Whether `file`, of status `status`, holds exactly `expected`: read with a
// bound just past its size, as the file is anyone's to write.
bool holds(const native::FileHandle& file, const native::Path& path, const native::FileStatus& status,
           const std::string& expected) {
  if (status.kind != native::FileKind::regular || status.links != 1 || status.size != expected.size()) return false;
  std::array<char, 256> buffer{};
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    std::size_t count = 0;
    if (native::read(file, path, buffer.data() + filled, buffer.size() - filled, count)) return false;
    if (count == 0) break;
    filled += count;
  }
  return std::string_view(buffer.data(), filled) == expected;
}

}  // namespace

bool DirectoryLock::tryLock(const native::Path& directory) {
  const native::Path path = directory / native::Path(lockFileName);
  if (std::error_code error = native::openForLocking(path, file_)) throw FileSystemError("open", error, {path});
  // On every run, so that a lock file an earlier version left readable by all
  // is closed before anyone else can open it again.
  bool permissionsChanged = false;
  if (std::error_code error = native::keepFromReadersThatMayNotWrite(file_, path, permissionsChanged)) {
    file_.discard();
    throw FileSystemError("chmod", error, {path});
  }
  bool taken = false;
  const std::error_code error = native::lockWithoutWaiting(file_, path, taken);
  // Only a taken lock keeps its file open: closing it is what releases the lock.
  if (error || !taken) file_.discard();
  if (error) throw FileSystemError("lock", error, {path});
  if (!taken) return false;
  directory_ = directory;
  path_ = path;
  // A mark that cannot be checked is taken for none: the run looks for
  // leftovers as after a crash, which costs time and nothing else. Nor is one
  // whose file's change time the permissions just moved past the mark's write.
  native::FileStatus directoryStatus;
  native::FileStatus lockStatus;
  endedCleanly_ = !permissionsChanged && !native::readStatus(directory, directoryStatus) && !native::readStatus(file_, path, lockStatus) &&
                  writtenAfterTheLastChange(lockStatus, directoryStatus) &&
                  holds(file_, path, lockStatus, markOf(directoryStatus));
  return true;
}

void DirectoryLock::checkMayLock(const native::Path& directory) {
  const native::Path path = directory / native::Path(lockFileName);
  std::error_code error = native::checkAccess(path, native::Access::readAndWrite);
  if (isNotFound(error)) error = native::checkAccess(directory, native::Access::changeEntries);
  // A directory that does not stand yet is one the run would create, as its own.
  if (error && !isNotFound(error)) throw FileSystemError("open", error, {path});
}

void DirectoryLock::clearCleanEnd() {
  if (std::error_code error = native::truncateToEmpty(file_, path_)) throw FileSystemError("truncate", error, {path_});
  if (std::error_code error = native::flushToDisk(file_, path_)) throw FileSystemError("fsync", error, {path_});
  endedCleanly_ = false;
}

void DirectoryLock::markCleanEnd() {
  native::FileStatus directory;
  if (std::error_code error = native::readStatus(directory_, directory)) throw FileSystemError("stat", error, {directory_});
  const std::string mark = markOf(directory);
  // A mark written in the same step of the file system's clock as the
  // directory's last change is no mark to the next run: it is written again
  // until the clock moves on, for a few of the steps a fine clock takes
  // (milliseconds; at once where the system gives a file whose time was just
  // read a finer one). A clock of whole seconds is not waited for: the next
  // run lists instead.
  const auto givingUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  for (;;) {
    if (std::error_code error = native::truncateToEmpty(file_, path_)) throw FileSystemError("truncate", error, {path_});
    if (std::error_code error = writeWhole(file_, path_, mark)) throw FileSystemError("write", error, {path_});
    native::FileStatus lock;
    if (std::error_code error = native::readStatus(file_, path_, lock)) throw FileSystemError("stat", error, {path_});
    const bool wholeSeconds = lock.changed.nanoseconds == 0 && directory.changed.nanoseconds == 0;
    if (writtenAfterTheLastChange(lock, directory) || wholeSeconds || std::chrono::steady_clock::now() >= givingUp)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (std::error_code error = native::flushToDisk(file_, path_)) throw FileSystemError("fsync", error, {path_});
}

}  // namespace mcmerge::fs
