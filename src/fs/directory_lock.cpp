#include "fs/directory_lock.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "fs/fs_error.h"
#include "fs/temporary_file.h"

namespace mcmerge::fs {
namespace {

// The mark of `directory` as it stands now, or nothing when it cannot be looked
// at. Its whole text is compared, so an edited, cut or old mark never passes.
std::optional<std::string> markOf(const native::Path& directory, std::error_code& error) {
  native::FileStatus status;
  if ((error = native::readStatus(directory, status))) return std::nullopt;
  std::string nanoseconds = std::to_string(status.changed.nanoseconds);
  nanoseconds.insert(0, 9 - std::min<std::size_t>(nanoseconds.size(), 9), '0');
  return "mcmerge ended cleanly: directory " + std::to_string(status.identity.volume) + ":" +
         std::to_string(status.identity.file) + " changed " + std::to_string(status.changed.seconds) + "." +
         nanoseconds + "\n";
}

// Whether `file` holds exactly `expected`: read with a bound just past its
// size, as the file is anyone's to write.
bool holds(const native::FileHandle& file, const native::Path& path, const std::string& expected) {
  native::FileStatus status;
  if (native::readStatus(file, path, status) || status.kind != native::FileKind::regular || status.links != 1 ||
      status.size != expected.size())
    return false;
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
  if (std::error_code error = native::keepFromReadersThatMayNotWrite(file_, path)) {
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
  // leftovers as after a crash, which costs time and nothing else.
  std::error_code statusError;
  const std::optional<std::string> expected = markOf(directory, statusError);
  endedCleanly_ = expected && holds(file_, path, *expected);
  return true;
}

void DirectoryLock::clearCleanEnd() {
  if (std::error_code error = native::truncateToEmpty(file_, path_)) throw FileSystemError("truncate", error, {path_});
  if (std::error_code error = native::flushToDisk(file_, path_)) throw FileSystemError("fsync", error, {path_});
  endedCleanly_ = false;
}

void DirectoryLock::markCleanEnd() {
  std::error_code error;
  const std::optional<std::string> mark = markOf(directory_, error);
  if (!mark) throw FileSystemError("stat", error, {directory_});
  if ((error = native::truncateToEmpty(file_, path_))) throw FileSystemError("truncate", error, {path_});
  if ((error = writeWhole(file_, path_, *mark))) throw FileSystemError("write", error, {path_});
  if ((error = native::flushToDisk(file_, path_))) throw FileSystemError("fsync", error, {path_});
}

}  // namespace mcmerge::fs
