#pragma once

// The few file calls that std::filesystem lacks: plain reading and writing,
// flushing to disk, stamping one file with another's times, and a move that
// never replaces its target. There is one implementation per operating system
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
#include <string_view>
#include <system_error>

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

struct FileStatus {
  bool isDirectory = false;
  /// The permission bits where the system has them (POSIX), 0 elsewhere.
  unsigned permissions = 0;
  FileTimes times;
};

/// Opens an existing file for reading ("open"). A directory opens too, so that
/// `readStatus` can tell it apart on every system.
std::error_code openForReading(const Path& path, FileHandle& file);

/// Creates `path` for writing; fails with an error equal to errc::file_exists
/// when the name is taken ("open"). `permissions` apply where the system has them.
std::error_code createNew(const Path& path, unsigned permissions, FileHandle& file);

/// Whether the open file is a directory, its permissions and its times ("stat").
std::error_code readStatus(const FileHandle& file, const Path& path, FileStatus& status);

/// Reads up to `size` bytes; `count` is 0 at the end of the file ("read").
std::error_code read(const FileHandle& file, const Path& path, char* buffer, std::size_t size,
                     std::size_t& count);

/// Writes some of `size` bytes; `count` says how many ("write").
std::error_code write(const FileHandle& file, const Path& path, const char* data, std::size_t size,
                      std::size_t& count);

/// Waits until the file's content is on the disk ("fsync").
std::error_code flushToDisk(const FileHandle& file, const Path& path);

/// Sets the open file's access and last-write times ("utimens").
std::error_code setTimes(const FileHandle& file, const Path& path, const FileTimes& times);

/// Renames `from` to `to` on one volume, replacing a file at `to` ("rename").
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

/// This process's number, to make names no other process uses at the same time.
unsigned long processId();

}  // namespace mcmerge::fs::native
