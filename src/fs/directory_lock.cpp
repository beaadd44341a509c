#include "fs/directory_lock.h"

#include "fs/fs_error.h"

namespace mcmerge::fs {

bool DirectoryLock::tryLock(const native::Path& directory) {
  const native::Path path = directory / native::Path(lockFileName);
  if (std::error_code error = native::openForLocking(path, file_)) throw FileSystemError("open", error, {path});
  bool taken = false;
  const std::error_code error = native::lockWithoutWaiting(file_, path, taken);
  // Only a taken lock keeps its file open: closing it is what releases the lock.
  if (error || !taken) file_.discard();
  if (error) throw FileSystemError("lock", error, {path});
  return taken;
}

}  // namespace mcmerge::fs
