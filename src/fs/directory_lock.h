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
class DirectoryLock {
 public:
  DirectoryLock() = default;
  /// Releases the lock, if held.
  ~DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  /// Takes the lock of `directory` without waiting, creating the lock file,
  /// empty and with plain permissions, when it is missing; call it on an
  /// object that holds no lock yet. Returns false when another holds the lock. Raises FileSystemError when the lock file cannot
  /// be opened ("open") or the system refuses to lock it ("lock").
  bool tryLock(const native::Path& directory);

  bool isHeld() const { return file_.isOpen(); }

 private:
  native::FileHandle file_;
};

}  // namespace mcmerge::fs
