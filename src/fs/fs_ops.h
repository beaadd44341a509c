#pragma once

// The only place that touches the file system. Every operation that fails raises
// a FileSystemError named after the operation, so the operator always reads the
// same form of message, and every call first asks the fault seam, so tests can
// make any of them fail.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "fs/native_file.h"

namespace mcmerge::fs {

using Path = std::filesystem::path;

enum class EntryKind { missing, regularFile, directory, other };

/// What `path` names, following symbolic links. A not-found answer gives
/// `missing`; any other failure raises a FileSystemError for `operation`.
EntryKind entryKind(const Path& path, const std::string& operation);

/// Whether `path` names an existing entry, following symbolic links.
/// Raises "exists" for failures other than absence.
bool exists(const Path& path);

/// Creates `path` and every missing level above it. Raises "create_directories".
void createDirectories(const Path& path);

/// The absolute path with links resolved and no "." or ".." elements; an empty
/// path stays empty. Raises "canonical".
Path canonical(const Path& path);

/// Deletes one file; a file that is already gone is no error. Raises "remove".
void removeFile(const Path& path);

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

/// Copies `from` to `to` unless `to` already holds a file at least as new. The
/// copy carries the source's content and last-write time and appears under `to`
/// only when complete. Returns whether it copied. Raises "copy_file" (from, to).
bool copyUnderUpdateRule(const Path& from, const Path& to);

enum class MoveResult { moved, targetTaken };

/// Moves `from` to `to` but never replaces an entry at `to`: a taken target is
/// reported, not overwritten. Across file systems the file is copied under a
/// temporary name, put in place, and only then removed from `from`, so that an
/// interruption never loses it. Raises "rename" (from, to), or "remove" (from)
/// when the source cannot be removed after a complete copy.
MoveResult moveWithoutReplacing(const Path& from, const Path& to);

/// Whether two files hold the same bytes. Raises "read" naming the unreadable file.
bool sameContent(const Path& first, const Path& second);

/// The whole content of a small file, or nothing when there is no such file.
/// Raises "read" naming the file.
std::optional<std::string> readFileIfExists(const Path& path);

/// Replaces the file `target` with `content` so that `target` holds either its
/// old content or all of the new one, never a part. Raises "open", "write",
/// "close" or "rename", each naming `target`.
void replaceFile(const Path& target, std::string_view content);

/// A file opened for reading in binary mode. Opening reports its failure instead
/// of raising, since an unreadable data file is skipped, not fatal.
class InputFile {
 public:
  explicit InputFile(const Path& path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  /// Why the file could not be opened; empty when it is open. Something that
  /// is not a regular file counts as unopenable.
  const std::error_code& openError() const { return openError_; }

  /// Reads up to `size` bytes into `buffer`; 0 at the end of the file or on a
  /// failure, which is then stored in `error`.
  std::size_t read(char* buffer, std::size_t size, std::error_code& error);

 private:
  Path path_;
  native::FileHandle file_;
  std::error_code openError_;
};

}  // namespace mcmerge::fs
