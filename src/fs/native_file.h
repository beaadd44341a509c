#pragma once

// The few file calls that std::filesystem lacks: plain reading and writing,
// flushing to disk, stamping one file with another's times, a move that never
// replaces its target, and a lock. There is one implementation per operating system
// (native_file_posix.cpp, native_file_windows.cpp), so that fs_ops.cpp stays
// the same everywhere. Every call that can fail asks the fault seam first,
// under the name given beside it, so tests fail it the same way on every system;
// only DirectoryStream leaves that to its caller, which asks in the listing's
// own terms.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fs/calls_in_flight.h"

namespace mcmerge::fs::native {

using Path = std::filesystem::path;

/// An open file of the operating system, closed when destroyed.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool isOpen() const { return value_ != invalid; }

  /// Closes the file, ignoring a failure; for paths that already report one.
  void discard();

  /// Closes the file and reports a failure, which can be a write the disk
  /// refused late ("close").
  std::error_code close(const Path& path);

  /// The system's own value: a descriptor, or a handle stored as an integer.
  std::intptr_t value() const { return value_; }
  void adopt(std::intptr_t value);

 private:
  // -1 is no descriptor on POSIX systems and INVALID_HANDLE_VALUE on Windows.
  static constexpr std::intptr_t invalid = -1;
  std::intptr_t value_ = invalid;
};

/// The times a copy takes over from its source, in the system's own units.
struct FileTimes {
#ifdef _WIN32
  std::uint64_t lastAccess = 0;  // FILETIME: 100 ns since 1601
  std::uint64_t lastWrite = 0;
#else
  timespec lastAccess{};
  timespec lastWrite{};
#endif
};

/// A moment as the system gives it: whole seconds since 1970 (negative
/// before) and the nanoseconds within that second. Every time either system
/// can represent fits, from 1601 on Windows to the end of a 64-bit second count
/// on POSIX, and moments are only compared, never multiplied into one number
/// that could overflow.
struct Moment {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;  // 0 to 999999999
  auto operator<=>(const Moment&) const = default;
};

/// The last-write time of `times`, and the time now by this computer's clock.
Moment lastWriteMoment(const FileTimes& times);
Moment now();

enum class FileKind { regular, directory, symbolicLink, other };

/// What makes a file the same file under any of its paths: the device and inode
/// on POSIX systems, the volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::other;
  FileIdentity identity;
  std::uint64_t size = 0;
  FileTimes times;
  /// How many names the file has: more than one when it is hard-linked.
  std::uint64_t links = 1;
  /// When the file or its attributes last changed, a time the system sets
  /// itself and no program can set: st_ctim, or the ChangeTime on Windows.
  Moment changed;
};

/// Makes room in the process's table of open files for `count` of them, as far
/// as its limit allows, and leaves none open. Growing that table once the
/// process has threads makes the open that grows it wait until every thread
/// has been seen outside the kernel (milliseconds each time on a busy machine),
/// so a program that will hold many files calls this before its first thread.
/// Nothing to do on Windows. Opens the root directory for a moment, without
/// asking the fault seam, and cannot fail.
void makeRoomForOpenFiles(std::size_t count);

/// Whether opening follows a symbolic link at the path or refuses it.
enum class Links { followed, refused };

/// Opens an existing entry for reading ("open"), without ever waiting for a
/// writer, so that a FIFO named like a data file cannot hang a run. A directory
/// opens too, so that `readStatus` can tell it apart on every system. With
/// `Links::refused`, a symbolic link at `path` fails to open (POSIX) or opens
/// as itself, which `readStatus` then reports as a link (Windows).
std::error_code openForReading(const Path& path, FileHandle& file, Links links = Links::followed);

/// Whether a process of this system, this one included, holds the file open
/// in `file` for writing now, so that what it writes next would miss a copy or
/// a move made now ("lease"). Asked of the file itself, not of its name; what
/// is taken to ask is given back at once, so a writer that opens the file
/// meanwhile waits for no longer than the call. On Linux a read lease is taken
/// on `file`, which must be open for reading only, and given back: the system
/// refuses it while the file is open for writing anywhere. On Windows the file
/// is opened a second time without letting others write, which fails while a
/// writer holds it. An error, with `held` false, when the system cannot tell:
/// on Linux for a file of another owner (without the right to take leases), on
/// a file system without leases, and on one shared over a network, where a
/// lease never sees a writer on another machine ("statfs", "lease").
std::error_code findWriter(const FileHandle& file, const Path& path, bool& held);

/// Creates `path` for writing, readable and writable as the umask allows and
/// never executable, whoever owned the file it may be a copy of; fails with an
/// error equal to errc::file_exists when the name is taken ("open").
std::error_code createNew(const Path& path, FileHandle& file);

/// What the open file is, its identity, size and times ("stat").
std::error_code readStatus(const FileHandle& file, const Path& path, FileStatus& status);

/// What `path` names, a symbolic link followed, without opening it for
/// reading, which a directory may not allow ("stat").
std::error_code readStatus(const Path& path, FileStatus& status);

/// What `path` itself is, a symbolic link not followed ("lstat").
std::error_code readLinkKind(const Path& path, FileKind& kind);

/// Makes the next read start at the beginning of the file ("seek").
std::error_code seekToStart(const FileHandle& file, const Path& path);

/// Empties the file and makes the next write start at its beginning ("truncate").
std::error_code truncateToEmpty(const FileHandle& file, const Path& path);

/// Reads up to `size` bytes; `count` is 0 at the end of the file ("read").
std::error_code read(const FileHandle& file, const Path& path, char* buffer, std::size_t size,
                     std::size_t& count);

/// Writes some of `size` bytes; `count` says how many ("write").
std::error_code write(const FileHandle& file, const Path& path, const char* data, std::size_t size,
                      std::size_t& count);

/// Waits until the file's content is on the disk ("fsync").
std::error_code flushToDisk(const FileHandle& file, const Path& path);

/// One file of a group that flushTogether makes durable.
struct FileToFlush {
  const FileHandle& file;
  const Path& path;
};

/// Makes durable what was written to each of `files` by a flush of each file
/// of its own, the flushes issued together through `inFlight` ("fsync"): a
/// disk takes many of them at once in about the time of one. The fault seam is
/// asked for each file in the group's order first. On a failure `failed` is
/// the index of the first file in that order whose flush failed, and every
/// file before it is durable.
std::error_code flushEachOnItsOwn(std::span<const FileToFlush> files, std::size_t& failed, CallsInFlight& inFlight);

/// Makes durable what was written to each of `files`, at less cost than a
/// flushToDisk of each where the system allows it: the files on one local file
/// system known to write out every file's data when the whole of it is flushed
/// share one such flush ("syncfs"); every other file is flushed on its own, as
/// flushEachOnItsOwn does. On a failure `failed` is the index of the file it
/// concerns, and every file before it is durable.
std::error_code flushTogether(std::span<const FileToFlush> files, std::size_t& failed, CallsInFlight& inFlight);

/// Makes durable the renames and creations that put names into `directory`
/// so far ("fsync_directory"): a rename reaches the disk on its own time, and
/// a later change on another file system may reach its disk first. On POSIX
/// systems the directory is opened and flushed. On Windows the renames of
/// this program are already written through to the disk when they return
/// (MOVEFILE_WRITE_THROUGH), so there is nothing left to flush.
std::error_code flushDirectory(const Path& directory);

/// Sets the open file's access and last-write times ("utimens").
std::error_code setTimes(const FileHandle& file, const Path& path, const FileTimes& times);

/// Renames `from` to `to` on one volume, replacing a file at `to` ("rename").
/// On Windows the rename is on the disk when this returns.
std::error_code renameReplacing(const Path& from, const Path& to);

/// Renames `from` to `to` but fails with an error equal to errc::file_exists
/// when `to` is taken, and with one equal to errc::cross_device_link when the
/// two lie on different volumes ("rename"; on file systems without an atomic
/// form, "link" then "unlink").
std::error_code renameWithoutReplacing(const Path& from, const Path& to);

/// Deletes one file ("unlink").
std::error_code removeFile(const Path& path);

/// Deletes a file left over by a failed step, ignoring any failure and never
/// asking the fault seam: cleaning up must not itself become a failure.
void discardFile(const Path& path);

/// The names in one directory, in the order the system gives them, "." and
/// ".." left out, without a path built for each.
class DirectoryStream {
 public:
  DirectoryStream();
  ~DirectoryStream();
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  /// Opens `directory`; its first name is then current.
  std::error_code open(const Path& directory);

  /// The current name in narrow form, valid until the next advance; empty at
  /// the end.
  std::string_view name() const;

  /// Makes the next name current.
  std::error_code advance();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Every name made of a fixed beginning, a count of decimal digits and a fixed
/// ending, such as "3_045" + three digits + ".mc".
struct NumberedNames {
  std::string_view beginning;
  unsigned digits = 0;
  std::string_view ending;
};

/// The names of the entries of `directory`, of any kind (a link not followed),
/// that are one of `names` byte for byte, found without listing the rest of
/// the directory ("opendir", then "lookup" for each name or pattern). On
/// POSIX systems each name is looked up on its own; on Windows the system is
/// asked for the names that match a pattern, which a file server filters on
/// its side. A file system that folds letter
/// case finds an entry under a name of another case; where the system does
/// not tell the entry's real name (POSIX), `decided` is false and `found`
/// empty: only a listing can tell whether it is one of `names`.
std::error_code findNumberedNames(const Path& directory, const NumberedNames& names, std::vector<std::string>& found,
                                  bool& decided);

/// Opens `path` for reading and writing, to hold a lock on it, creating it
/// empty, with the same plain permissions as `createNew`, when it is missing
/// ("open"). Never opens through a symbolic link, and never waits for a FIFO's
/// writer.
std::error_code openForLocking(const Path& path, FileHandle& file);

/// Makes the open file unreadable to every class of users that may not write
/// it, when it is this process owner's ("chmod"): reading is all a read lock
/// needs, and a read lock keeps the write lock of lockWithoutWaiting from
/// being granted. A file of another owner stays as it is. Nothing to do on
/// Windows, where the directory's access control list rules. `changed` tells
/// whether the permissions were changed, which moves the file's change time.
std::error_code keepFromReadersThatMayNotWrite(const FileHandle& file, const Path& path, bool& changed);

/// Takes the system's exclusive lock of the open file without waiting ("lock"):
/// `taken` is false when another open file, of this process or another, holds
/// it. On POSIX systems a write lock of the open file description, which only
/// a file open for writing can have; on Windows an exclusive LockFileEx, for
/// which any handle that may read the file can contend.
/// Closing the file releases the lock, and so does the end of the process.
std::error_code lockWithoutWaiting(const FileHandle& file, const Path& path, bool& taken);

/// What a change needs of an entry that stands already.
enum class Access {
  changeEntries,  // of a directory: adding, renaming and removing its entries
  readAndWrite,   // of a file: opening it for reading and writing
};

/// Whether this process, as its effective user, has `access` to `path`,
/// asked of the system without opening or changing anything ("access"): a dry
/// run meets a directory it may not write where the run would meet it. A
/// read-only file system answers as for a file or directory without the
/// permission. Windows decides by access control lists, which only the
/// attempt itself tells for sure: there the answer is only whether `path`
/// stands, and the read-only attribute of a file.
std::error_code checkAccess(const Path& path, Access access);

/// This process's number, to make names no other process uses at the same time.
unsigned long processId();

/// How the name of a named probe (probeFileSystemTime) begins; the process
/// number and ".tmp" follow.
inline constexpr std::string_view clockProbePrefix = ".mcmerge-clock-";

/// The time the file system that holds `directory` gives a file it makes
/// now, by its own clock, which a file server or a meter's card may keep
/// apart from this computer's: the change time of a probe made there and gone
/// again at once. On Linux the probe is a file without a name (O_TMPFILE)
/// where the file system allows one ("open_tmpfile"), which nothing can leave
/// behind. Elsewhere it is a new file named by clockProbePrefix ("open",
/// "stat"): on Windows one that the system removes when it is closed, however
/// the process ends; on POSIX systems one removed at once ("unlink", a failure
/// of which is left to the next run, as a kill between the two is). An error
/// when no probe can be made, as without the right to write the directory.
std::error_code probeFileSystemTime(const Path& directory, Moment& time);

/// Whether no process of this system has the number `id` any more: false for
/// one that runs, whoever's it is, and whenever the system cannot tell.
bool processHasEnded(unsigned long id);

}  // namespace mcmerge::fs::native
