#pragma once

// The only place that touches the file system. Every operation that fails raises
// a FileSystemError named after the operation, so the operator always reads the
// same form of message, and every call first asks the fault seam, so tests can
// make any of them fail.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fs/native_file.h"
#include "fs/temporary_file.h"

namespace mcmerge::fs {

using Path = std::filesystem::path;

using native::FileIdentity;
using native::Links;

enum class EntryKind { missing, regularFile, directory, symbolicLink, other };

/// What `path` names: with `Links::followed` what a symbolic link leads to,
/// with `Links::refused` the link itself. A not-found answer gives `missing`;
/// any other failure raises a FileSystemError for `operation`.
EntryKind entryKind(const Path& path, const std::string& operation, Links links = Links::followed);

/// The identity of what `path` names, following symbolic links, so that two
/// spellings of one directory (a bind mount, a second network path) compare
/// equal. Raises a FileSystemError for `operation`.
FileIdentity identityOf(const Path& path, const std::string& operation);

/// Whether `path` names an existing entry, following symbolic links.
/// Raises "exists" for failures other than absence.
bool exists(const Path& path);

/// Makes room for `count` open files before the program's first thread starts,
/// so that opening many later never waits on the other threads. Cannot fail.
void makeRoomForOpenFiles(std::size_t count);

/// Creates `path` and every missing level above it; returns whether it created
/// `path` itself, false when it existed (or another program made it meanwhile).
/// Raises "create_directories".
bool createDirectories(const Path& path);

/// The absolute path with links resolved and no "." or ".." elements; an empty
/// path stays empty. Raises "canonical".
Path canonical(const Path& path);

/// The absolute path `canonical` would give once every missing level of `path`
/// were created: the levels that exist with links resolved, the rest without
/// "." or "..". Raises "canonical".
Path canonicalOnceCreated(const Path& path);

/// For a dry run, which creates nothing: raises what createDirectories(`path`)
/// would raise for want of permission, asked of the nearest level that
/// stands (native::checkAccess). Raises "create_directories" naming `path`.
void checkMayCreateDirectories(const Path& path);

/// For a dry run, which changes nothing: raises the failure `operation`, naming
/// `paths`, that adding, renaming or removing an entry of `directory` would
/// meet for want of permission, asked without changing anything
/// (native::checkAccess). A directory that does not stand yet is one the run
/// would create, as its own, and may be changed.
void checkMayChangeEntries(const Path& directory, const std::string& operation, const std::vector<Path>& paths);

/// Deletes one file; a file that is already gone is no error. Raises "remove".
void removeFile(const Path& path);

/// Removes `directory` if it holds no entry; returns false, removing nothing,
/// when it holds one. Raises "directory_iterator::directory_iterator" when it
/// cannot be listed and "remove" when it cannot be removed.
bool removeEmptyDirectory(const Path& directory);

/// One pass over the entries of a directory, in the order the system gives them.
class DirectoryListing {
 public:
  /// Raises "directory_iterator::directory_iterator" when `directory` cannot be listed.
  explicit DirectoryListing(const Path& directory);

  /// The full path of the next entry, or nothing at the end. Raises
  /// "directory_iterator::operator++" when the listing cannot advance.
  std::optional<Path> next();

 private:
  std::filesystem::directory_iterator position_;
  bool started_ = false;
};

/// One pass over the names of a directory's entries, in the order the system
/// gives them, without building a path for each: a merge directory that holds
/// the files of many years is listed at little more than the system's own cost.
/// Fails with the same operation names as DirectoryListing.
class DirectoryNames {
 public:
  /// Raises "directory_iterator::directory_iterator" when `directory` cannot be listed.
  explicit DirectoryNames(const Path& directory);

  /// The narrow name of the next entry ("." and ".." left out), valid until the
  /// next call, or nothing at the end. Raises "directory_iterator::operator++"
  /// when the listing cannot advance.
  std::optional<std::string_view> next();

 private:
  Path directory_;
  native::DirectoryStream stream_;
  bool started_ = false;
};

/// The names in `directory` that are one of `names` byte for byte, entries of
/// any kind, found by looking them up instead of listing the directory: a few
/// of them cost little however many other entries the directory holds. Nothing
/// when only a listing can tell: on a file system that folds letter case where
/// the system does not give an entry's real name, and when a lookup fails, so
/// that the listing reports the failure in its own words or gets past it.
std::optional<std::vector<std::string>> findNumberedNames(const Path& directory, const native::NumberedNames& names);

/// A file opened for reading in binary mode, with what it was when opened.
/// Opening reports its failure instead of raising, since the callers differ in
/// what an unreadable file means. Only a regular file opens: a directory fails
/// as is_a_directory, anything else (a FIFO, a device) as notARegularFile(),
/// and with `Links::refused` a symbolic link as too_many_symbolic_link_levels.
/// Whether a file may still be being written, by its times and a clock.
enum class Settling {
  settled,
  writtenRecently,  // last written less than the settle time ago
  // Dated ahead of the clock (a meter's clock may run fast, a share may show
  // anything), and changed less than the settle time from now by the time the
  // system sets itself.
  datedAheadChangedRecently,
};

/// The clock a file's times are judged by. A file server or a meter's card
/// keeps its own, which may be an hour or more from this computer's either
/// way: a file written a moment ago would then look long settled, or far ahead.
/// So the file system's clock is read where it can be, once, from a probe
/// (native::probeFileSystemTime), and carried on by this computer's steady
/// clock, which no step of its clock moves, so that a file changed later in
/// the run is not ahead of it.
class SettleClock {
 public:
  /// This computer's clock.
  SettleClock() = default;

  /// The clock of the file system that holds `directory`; this computer's,
  /// with `error` set to why, when no probe can be made there.
  SettleClock(const Path& directory, std::error_code& error);

  /// Whether it is the file system's clock.
  bool isFileSystems() const { return probed_.has_value(); }

  /// The time now by this clock.
  native::Moment now() const;

 private:
  std::optional<native::Moment> probed_;
  std::chrono::steady_clock::time_point probedAt_;
};

/// Whether `name` is one a named probe of the file system's clock takes:
/// native::clockProbePrefix, a process number, ".tmp". Never a data file name.
bool isClockProbeName(std::string_view name);

/// How a file last written at `lastWrite` and changed at `changed` stands at
/// `now` against the settle time `period`. A file dated ahead of `now` is
/// judged by `changed`, which no program can set: it is never held for as long
/// as its date is ahead. Only compares, so no time overflows.
Settling settlingAt(const native::Moment& now, const native::Moment& lastWrite, const native::Moment& changed,
                    std::chrono::seconds period);

class InputFile {
 public:
  explicit InputFile(const Path& path, Links links = Links::followed);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  /// Why the file could not be opened; empty when it is open.
  const std::error_code& openError() const { return openError_; }
  const Path& path() const { return path_; }
  /// What the file was when it was opened: its identity, size and times.
  const native::FileStatus& statusWhenOpened() const { return status_; }

  /// Whether the file still has the size and last-write time it had when it was
  /// opened, as far as the system tells: a writer that is still at work shows.
  /// Raises a FileSystemError for `operation` naming `paths`.
  bool unchangedSinceOpened(const std::string& operation, const std::vector<Path>& paths) const;

  /// Reads up to `size` bytes into `buffer`; 0 at the end of the file or on a
  /// failure, which is then stored in `error`.
  std::size_t read(char* buffer, std::size_t size, std::error_code& error);

  /// Makes the next read start at the beginning again.
  std::error_code rewind();

  /// Whether a program, any process of this system, holds the file open for
  /// writing now: what it writes next would miss a copy or move made now.
  /// False, with `cannotTell` set to the system's answer, when the system
  /// cannot tell (see native::findWriter).
  bool heldForWriting(std::error_code& cannotTell) const;

  /// How it stood, when opened, against the settle time `period` by `clock`:
  /// a file still arriving over a network is written piece by piece.
  Settling settlingWithin(std::chrono::seconds period, const SettleClock& clock) const;

 private:
  Path path_;
  native::FileHandle file_;
  native::FileStatus status_;
  std::error_code openError_;
};

enum class CopyResult { copied, targetTaken, sourceChanged };

/// Copies `source`, as it was when opened, into `copy`: a new temporary file
/// beside the free name `to`, with the source's content and last-write time,
/// never its permission bits. The copy is then made durable together with
/// others (finishTogether) and put in place by putCopyInPlace. When the source
/// changed while it was copied, nothing is kept (`sourceChanged`). Raises
/// "copy_file" (source, to); a failure to read the source says so by its side.
CopyResult copyUnfinished(InputFile& source, const Path& to, TemporaryFile& copy);

/// Puts a finished copy of `source` in place at `to`, never over an entry that
/// stands there (`targetTaken`). Raises "copy_file" (source, to).
CopyResult putCopyInPlace(TemporaryFile& copy, const InputFile& source, const Path& to);

/// `copiedAcross`: the copy stands at the target and the source is still in
/// place. `sourceGone`: no entry stands under the source's name any more,
/// another program took it.
enum class MoveResult { moved, copiedAcross, targetTaken, sourceChanged, sourceHeldForWriting, sourceGone };

/// Moves `source` to `to` but never replaces an entry at `to`: a taken target is
/// reported, not overwritten. A source that changed since it was opened is not
/// moved (`sourceChanged`), nor one that a program holds open for writing just
/// before the move becomes final (`sourceHeldForWriting`): what it writes next
/// would go to the merged file after its summary, or nowhere. Across file
/// systems the file is copied under a temporary name and put in place, the new
/// name made durable, and only then,
/// when the source is still unchanged and still stands under its name, removed
/// from there, so that an interruption, a power cut or a late writer never
/// loses data. Raises "rename" (source, to), "fsync" (the target's directory),
/// or "remove" (source) when the source cannot be removed after a complete copy.
MoveResult moveWithoutReplacing(InputFile& source, const Path& to);

/// moveWithoutReplacing up to the removal of a source copied across file
/// systems, for a caller that makes the names of many copies durable with one
/// flush of their directory: `copiedAcross` then says the copy stands at `to`
/// and the source is still in place, for removeMovedSource once flushDirectory
/// of the copy's directory (and of every other directory holding a copy of it
/// on another file system) returned.
MoveResult moveOrCopyAcross(InputFile& source, const Path& to);

/// Removes the source of a copy across file systems, unless it changed since
/// it was opened or another file took its name: either is new data, left for
/// the next run. Raises "remove" (source).
void removeMovedSource(const InputFile& source);

/// Makes durable every name put into `directory` so far. Raises "fsync" (directory).
void flushDirectory(const Path& directory);

/// Whether two existing directories lie on one file system, where changes
/// reach the disk in the order they were made. Raises "stat" naming the one
/// that cannot be looked at.
bool onOneFileSystem(const Path& first, const Path& second);

/// Whether two open files hold the same bytes, read from their beginnings.
/// Raises "read" naming the unreadable file; a failure of `first` is the
/// source's side, as the file being merged is the first.
bool sameContent(InputFile& first, InputFile& second);

/// Whether `whole` begins with every byte of `part` (holds all of it, or more
/// after it), read from their beginnings; no more of `whole` is read than
/// `part` holds. Raises "read" naming the unreadable file, `part` as the source.
bool beginsWith(InputFile& whole, InputFile& part);

/// What readOwnFileIfExists found at a path of the tool's own.
struct OwnFileReading {
  /// Why an entry was left unread: anything but a regular file of at most the
  /// size allowed, which none of the tool's own files ever is.
  enum class Refusal { symbolicLink, directory, notARegularFile, tooLarge };

  std::optional<std::string> content;  // nothing when absent or refused
  std::optional<Refusal> refusal;
};

/// The whole content of a file the tool wrote itself, read without following
/// a symbolic link and never more than `sizeLimit` bytes of it; nothing when
/// there is no such entry, and a refusal, with nothing read, when the entry is
/// a link, a directory, a FIFO or device, or a file larger than `sizeLimit`.
/// Raises "read" naming the file when it cannot be read.
OwnFileReading readOwnFileIfExists(const Path& path, std::uint64_t sizeLimit);

/// Replaces the file `target` with `content` so that `target` holds either its
/// old content or all of the new one, never a part. Raises "open", "write",
/// "close" or "rename", each naming `target`.
void replaceFile(const Path& target, std::string_view content);

/// Removes every temporary file that a process which has ended made for
/// `target` beside it (a run killed while it replaced the file), found by
/// listing the target's directory; one of a process still running, however
/// old, is left to it. Cleaning up never fails: what cannot be listed or
/// removed stays for a later run.
void discardLeftoverTemporariesOf(const Path& target);

/// Writes `content` into `file`, a new temporary file beside `target`, to be
/// made durable together with others (finishTogether) and then put in place,
/// replacing `target`. Raises "open" or "write", naming `target`.
void writeUnfinished(const Path& target, std::string_view content, TemporaryFile& file);

/// Whether `file` would stand directly in `directory`, compared as the
/// system's objects: its own directory (the working directory for a bare
/// name) is `directory` under whatever name. Raises a FileSystemError
/// ("status") when its own directory cannot be looked at, a missing one among
/// them.
bool standsIn(const Path& file, const Path& directory);

}  // namespace mcmerge::fs
