#pragma once

#include <string_view>

#include "fs/native_file.h"

namespace mcmerge::fs {

/// The name of the lock file in a locked directory. It is no data file name and
/// no temporary file name, so a run never reads, reports or removes it.
inline constexpr std::string_view lockFileName = ".mcmerge-lock";

/// A hold on one directory that no other process, and no other DirectoryLock of
/// this one, can have at the same time: the system's exclusive lock on the file
/// `lockFileName` in it. The system releases the lock when the process ends,
/// however it ends, so a crashed run never blocks the next one. The file itself
/// stays: removing it would let a run that had just opened it lock a file that
/// no longer has a name, while a third run locks a new one.
///
/// The lock file also holds the mark that the last run to hold the lock ended
/// leaving no temporary file in the directory, so that the next run need not
/// list the whole directory to look for one. Only the holder of the lock reads
/// or writes it, so no other run can race a change to it. The mark names the
/// directory's identity and the time the system last changed the directory
/// (a time no program can set): any entry added, removed or renamed after the
/// mark was made, by hand, by another program or by a version of the tool that
/// knows no mark, makes it stale, and a stale mark is no mark.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  /// Releases the lock, if held.
  ~DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  /// Takes the lock of `directory` without waiting, creating the lock file,
  /// empty and with plain permissions, when it is missing, and reads the mark;
  /// call it on an object that holds no lock yet. Returns false when another
  /// holds the lock. Raises FileSystemError when the lock file cannot be opened
  /// ("open") or the system refuses to lock it ("lock"). A lock file that
  /// cannot be read, is no regular file, has other names (hard links) or holds
  /// anything but the mark of the directory as it stands now holds no mark.
  bool tryLock(const native::Path& directory);

  /// For a dry run, which takes no lock: raises what tryLock(`directory`)
  /// would raise for want of permission ("open"), asked of the lock file or,
  /// while there is none, of the directory it would be made in, without
  /// opening or creating anything.
  static void checkMayLock(const native::Path& directory);

  bool isHeld() const { return file_.isOpen(); }

  /// Whether the lock file held a valid mark when the lock was taken, and it
  /// has not been cleared since.
  bool lastRunEndedCleanly() const { return endedCleanly_; }

  /// Removes the mark and makes its removal durable, so that a run that ends
  /// early from here on leaves none: call it before the first change to the
  /// directory. Raises "truncate" or "fsync", naming the lock file.
  void clearCleanEnd();

  /// Writes the mark of the directory as it stands now and makes it durable;
  /// call it once every temporary file of the run is gone from the directory
  /// and that is durable. The file holds either the whole mark or none: a mark
  /// cut short is no mark. Raises "stat" naming the directory, or "truncate",
  /// "write" or "fsync" naming the lock file.
  void markCleanEnd();

 private:
  native::FileHandle file_;
  native::Path directory_;
  native::Path path_;
  bool endedCleanly_ = false;
};

}  // namespace mcmerge::fs
