#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fs/fault_seam.h"
#include "fs/flushes_in_flight.h"
#include "fs/native_file.h"
#include "fs/path_text.h"

namespace mcmerge::fs::native {
namespace {

// The system's own code, so that the message is Windows' description and the
// comparisons with std::errc still hold (system_category maps the codes).
std::error_code lastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// Runs one call unless the fault seam fails it first; returns its error.
template <class Call>
std::error_code systemCall(std::string_view name, const Path& path, Call call) {
  if (std::error_code fault = injectedFault(name, path)) return fault;
  return call() ? std::error_code{} : lastError();
}

HANDLE handleOf(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.value()); }

std::uint64_t fromFileTime(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// FILETIME counts 100-nanosecond steps from 1601, in 64 bits without a sign:
// as seconds from 1970 every value fits.
constexpr std::uint64_t ticksPerSecond = 10'000'000;

Moment momentOfTicks(std::uint64_t ticks) {
  constexpr std::int64_t secondsFrom1601To1970 = 11'644'473'600;
  return {static_cast<std::int64_t>(ticks / ticksPerSecond) - secondsFrom1601To1970,
          static_cast<std::int64_t>(ticks % ticksPerSecond) * 100};
}

// A time read from a file system, as the fault seam has it shown.
std::uint64_t asReported(std::uint64_t ticks) {
  const ReportedTimes& reported = reportedTimes();
  // Unsigned arithmetic wraps, so a shift back is added as its complement.
  ticks += static_cast<std::uint64_t>(reported.shift.count()) * ticksPerSecond;
  if (reported.wholeSeconds) ticks -= ticks % ticksPerSecond;
  return ticks;
}

FILETIME toFileTime(std::uint64_t time) {
  return {static_cast<DWORD>(time & 0xFFFFFFFFu), static_cast<DWORD>(time >> 32)};
}

// Every reparse point counts as a link: symbolic links and junctions alike
// lead somewhere else than the directory they stand in.
FileKind kindOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileKind::symbolicLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::directory;
  return FileKind::regular;
}

// ReadFile and WriteFile take a 32-bit size.
DWORD chunkSize(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)); }

}  // namespace

FileHandle::~FileHandle() { discard(); }

void FileHandle::discard() {
  if (isOpen()) ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(value_, invalid)));
}

std::error_code FileHandle::close(const Path& path) {
  const HANDLE handle = reinterpret_cast<HANDLE>(std::exchange(value_, invalid));
  const std::error_code fault = injectedFault("close", path);
  // An injected failure still releases the handle, as a real one does: a
  // handle left open would keep the temporary file from being deleted.
  if (!::CloseHandle(handle) && !fault) return lastError();
  return fault;
}

void FileHandle::adopt(std::intptr_t value) {
  discard();
  value_ = value;
}

std::error_code openForReading(const Path& path, FileHandle& file, Links links) {
  // Backup semantics let a directory open, as it does on POSIX systems; the
  // shared modes let others read, write or move the file meanwhile. A refused
  // link opens as the link itself, which readStatus reports.
  DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
  if (links == Links::refused) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = INVALID_HANDLE_VALUE;
  const std::error_code error = systemCall("open", path, [&] {
    handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (!error) file.adopt(reinterpret_cast<std::intptr_t>(handle));
  return error;
}

std::error_code findWriter(const FileHandle&, const Path& path, bool& held) {
  // Without FILE_SHARE_WRITE this opening fails while another handle may
  // write; reading is shared, so readers, this run's own among them, do not
  // count. While it is open a writer's opening fails, so it is closed at once.
  held = false;
  HANDLE handle = INVALID_HANDLE_VALUE;
  const std::error_code error = systemCall("lease", path, [&] {
    handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (!error) {
    ::CloseHandle(handle);
    return {};
  }
  // The answer of a refused lease on Linux counts the same, so that a test
  // that injects it reads alike on both systems.
  const bool sharingViolation =
      error.category() == std::system_category() && error.value() == ERROR_SHARING_VIOLATION;
  if (!sharingViolation && error != std::errc::resource_unavailable_try_again) return error;
  held = true;
  return {};
}

std::error_code createNew(const Path& path, FileHandle& file) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const std::error_code error = systemCall("open", path, [&] {
    handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (!error) file.adopt(reinterpret_cast<std::intptr_t>(handle));
  return error;
}

namespace {

void take(const BY_HANDLE_FILE_INFORMATION& information, const FileHandle& file, FileStatus& status) {
  status.kind = kindOf(information.dwFileAttributes);
  // A pipe or a device is no file of a directory's own, whatever its attributes say.
  if (status.kind == FileKind::regular && ::GetFileType(handleOf(file)) != FILE_TYPE_DISK) status.kind = FileKind::other;
  status.identity = {information.dwVolumeSerialNumber,
                     (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  status.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  status.links = information.nNumberOfLinks;
  status.times.lastAccess = asReported(fromFileTime(information.ftLastAccessTime));
  status.times.lastWrite = asReported(fromFileTime(information.ftLastWriteTime));
}

}  // namespace

std::error_code readStatus(const FileHandle& file, const Path& path, FileStatus& status) {
  BY_HANDLE_FILE_INFORMATION information{};
  FILE_BASIC_INFO basic{};
  const std::error_code error = systemCall("stat", path, [&] {
    return ::GetFileInformationByHandle(handleOf(file), &information) != 0 &&
           ::GetFileInformationByHandleEx(handleOf(file), FileBasicInfo, &basic, sizeof basic) != 0;
  });
  if (error) return error;
  take(information, file, status);
  status.changed = momentOfTicks(asReported(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart)));
  return {};
}

std::error_code readStatus(const Path& path, FileStatus& status) {
  FileHandle file;
  BY_HANDLE_FILE_INFORMATION information{};
  FILE_BASIC_INFO basic{};
  const std::error_code error = systemCall("stat", path, [&] {
    // Asking for the attributes alone needs no right to read the file or list the directory.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    file.adopt(reinterpret_cast<std::intptr_t>(handle));
    return ::GetFileInformationByHandle(handle, &information) != 0 &&
           ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0;
  });
  if (error) return error;
  take(information, file, status);
  status.changed = momentOfTicks(asReported(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart)));
  return {};
}


std::error_code readLinkKind(const Path& path, FileKind& kind) {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  const std::error_code error = systemCall("lstat", path, [&] {
    attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES;
  });
  if (!error) kind = kindOf(attributes);
  return error;
}

std::error_code seekToStart(const FileHandle& file, const Path& path) {
  return systemCall("seek", path, [&] { return ::SetFilePointerEx(handleOf(file), LARGE_INTEGER{}, nullptr, FILE_BEGIN); });
}

std::error_code truncateToEmpty(const FileHandle& file, const Path& path) {
  return systemCall("truncate", path, [&] {
    return ::SetFilePointerEx(handleOf(file), LARGE_INTEGER{}, nullptr, FILE_BEGIN) && ::SetEndOfFile(handleOf(file));
  });
}

std::error_code read(const FileHandle& file, const Path& path, char* buffer, std::size_t size,
                     std::size_t& count) {
  DWORD done = 0;
  const std::error_code error =
      systemCall("read", path, [&] { return ::ReadFile(handleOf(file), buffer, chunkSize(size), &done, nullptr); });
  count = error ? 0 : done;
  return error;
}

std::error_code write(const FileHandle& file, const Path& path, const char* data, std::size_t size,
                      std::size_t& count) {
  DWORD done = 0;
  const std::error_code error =
      systemCall("write", path, [&] { return ::WriteFile(handleOf(file), data, chunkSize(size), &done, nullptr); });
  count = error ? 0 : done;
  return error;
}

std::error_code flushToDisk(const FileHandle& file, const Path& path) {
  return systemCall("fsync", path, [&] { return ::FlushFileBuffers(handleOf(file)); });
}

std::error_code flushEachOnItsOwn(std::span<const FileToFlush> files, std::size_t& failed, CallsInFlight& inFlight) {
  return flushEachInFlight(files, inFlight, failed, [](const FileHandle& file) {
    return ::FlushFileBuffers(handleOf(file)) ? std::error_code{} : lastError();
  });
}

std::error_code flushTogether(std::span<const FileToFlush> files, std::size_t& failed, CallsInFlight& inFlight) {
  // Flushing a whole volume needs administrator rights here, so each file is
  // flushed on its own.
  return flushEachOnItsOwn(files, failed, inFlight);
}

std::error_code flushDirectory(const Path& directory) {
  // A directory's handle cannot be flushed without write access to it, which
  // an operator's share may not grant; the renames are written through instead.
  return injectedFault("fsync_directory", directory);
}

std::error_code setTimes(const FileHandle& file, const Path& path, const FileTimes& times) {
  const std::uint64_t shift = static_cast<std::uint64_t>(reportedTimes().shift.count()) * ticksPerSecond;
  const FILETIME lastAccess = toFileTime(times.lastAccess - shift);
  const FILETIME lastWrite = toFileTime(times.lastWrite - shift);
  return systemCall("utimens", path, [&] { return ::SetFileTime(handleOf(file), nullptr, &lastAccess, &lastWrite); });
}

std::error_code renameReplacing(const Path& from, const Path& to) {
  return systemCall("rename", from, [&] {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  });
}

std::error_code renameWithoutReplacing(const Path& from, const Path& to) {
  // Without MOVEFILE_REPLACE_EXISTING a taken name fails; without
  // MOVEFILE_COPY_ALLOWED another volume fails with ERROR_NOT_SAME_DEVICE, which
  // compares equal to errc::cross_device_link, so the caller copies instead.
  // MOVEFILE_WRITE_THROUGH: the call returns once the new name is on the
  // disk, so nothing that follows (the removal of an input) can reach the
  // disk before it; flushDirectory then has nothing to do.
  return systemCall("rename", from, [&] { return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH); });
}

std::error_code removeFile(const Path& path) {
  return systemCall("unlink", path, [&] { return ::DeleteFileW(path.c_str()); });
}

void discardFile(const Path& path) { ::DeleteFileW(path.c_str()); }

struct DirectoryStream::State {
  HANDLE search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry{};
  std::string name;
  ~State() {
    if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
  }
  // Takes the name of `entry`, or passes over it when it is "." or "..".
  bool take() {
    const std::wstring wide = entry.cFileName;
    if (wide == L"." || wide == L"..") return false;
    name = narrow(Path(wide));
    return true;
  }
};

DirectoryStream::DirectoryStream() : state_(std::make_unique<State>()) {}

DirectoryStream::~DirectoryStream() = default;

std::error_code DirectoryStream::open(const Path& directory) {
  state_->search = ::FindFirstFileW((directory / L"*").c_str(), &state_->entry);
  if (state_->search == INVALID_HANDLE_VALUE) {
    const std::error_code error = lastError();
    // No match at all is an empty directory (a drive's root has no "." entry).
    if (error.value() == ERROR_FILE_NOT_FOUND) return {};
    // A file in the directory's place makes the pattern an invalid name; say
    // what it is, as the path-building listing does.
    const DWORD attributes = ::GetFileAttributesW(directory.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return std::make_error_code(std::errc::not_a_directory);
    return error;
  }
  return state_->take() ? std::error_code{} : advance();
}

std::string_view DirectoryStream::name() const { return state_->name; }

std::error_code DirectoryStream::advance() {
  for (;;) {
    if (!::FindNextFileW(state_->search, &state_->entry)) {
      state_->name.clear();
      return ::GetLastError() == ERROR_NO_MORE_FILES ? std::error_code{} : lastError();
    }
    if (state_->take()) return {};
  }
}

namespace {

// Whether `name` is `beginning`, `digits` decimal digits and `ending`, character
// for character: the pattern matches more (any case, any character for a
// digit, short names), and only the entry's real name may decide.
bool isNumberedName(std::wstring_view name, std::wstring_view beginning, unsigned digits, std::wstring_view ending) {
  if (name.size() != beginning.size() + digits + ending.size()) return false;
  if (name.substr(0, beginning.size()) != beginning || name.substr(name.size() - ending.size()) != ending) return false;
  const std::wstring_view number = name.substr(beginning.size(), digits);
  return std::all_of(number.begin(), number.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

}  // namespace

std::error_code findNumberedNames(const Path& directory, const NumberedNames& names, std::vector<std::string>& found,
                                  bool& decided) {
  found.clear();
  decided = true;
  const std::wstring beginning = fromNarrow(std::string(names.beginning)).wstring();
  const std::wstring ending = fromNarrow(std::string(names.ending)).wstring();
  const Path pattern = directory / (beginning + std::wstring(names.digits, L'?') + ending);
  if (std::error_code fault = injectedFault("opendir", directory)) return fault;
  if (std::error_code fault = injectedFault("lookup", pattern)) return fault;
  WIN32_FIND_DATAW entry{};
  // The basic form leaves out the short name, which is never the one wanted.
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const std::error_code error = lastError();
    return error.value() == ERROR_FILE_NOT_FOUND ? std::error_code{} : error;
  }
  std::error_code error;
  do {
    if (isNumberedName(entry.cFileName, beginning, names.digits, ending)) found.push_back(narrow(Path(entry.cFileName)));
  } while (::FindNextFileW(search, &entry));
  if (::GetLastError() != ERROR_NO_MORE_FILES) {
    error = lastError();
    found.clear();
  }
  ::FindClose(search);
  return error;
}

// Only the Linux kernel is known to make the open that grows its table wait
// for the other threads.
void makeRoomForOpenFiles(std::size_t) {}

Moment lastWriteMoment(const FileTimes& times) { return momentOfTicks(times.lastWrite); }

Moment now() {
  FILETIME time{};
  ::GetSystemTimeAsFileTime(&time);
  return momentOfTicks(fromFileTime(time));
}

std::error_code openForLocking(const Path& path, FileHandle& file) {
  // No FILE_SHARE_DELETE: the name cannot be removed while a run holds it. A
  // reparse point is opened as itself, so that no link leads the file elsewhere.
  HANDLE handle = INVALID_HANDLE_VALUE;
  const std::error_code error = systemCall("open", path, [&] {
    handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (!error) file.adopt(reinterpret_cast<std::intptr_t>(handle));
  return error;
}

std::error_code keepFromReadersThatMayNotWrite(const FileHandle&, const Path& path, bool& changed) {
  changed = false;
  // Who may read a file is the business of its access control list, which it
  // takes over from its directory.
  return injectedFault("chmod", path);
}

std::error_code lockWithoutWaiting(const FileHandle& file, const Path& path, bool& taken) {
  // Windows' locks are mandatory: a locked byte cannot be read by others. The
  // byte locked lies far past the end of the empty file, so that anyone may
  // still read the file itself.
  OVERLAPPED farPastTheEnd{};
  farPastTheEnd.OffsetHigh = 1u << 30;  // byte 2^62
  const std::error_code error = systemCall("lock", path, [&] {
    return ::LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &farPastTheEnd);
  });
  taken = !error;
  const bool heldElsewhere = error.category() == std::system_category() && error.value() == ERROR_LOCK_VIOLATION;
  return heldElsewhere ? std::error_code{} : error;
}

std::error_code checkAccess(const Path& path, Access access) {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  if (const std::error_code error = systemCall("access", path, [&] {
        attributes = ::GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES;
      }))
    return error;
  // On a directory the attribute only marks a folder Explorer shows differently.
  if (access == Access::readAndWrite && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return {ERROR_ACCESS_DENIED, std::system_category()};
  return {};
}

unsigned long processId() { return ::GetCurrentProcessId(); }

std::error_code probeFileSystemTime(const Path& directory, Moment& time) {
  const Path named = directory / (std::string(clockProbePrefix) + std::to_string(processId()) + ".tmp");
  FileHandle probe;
  std::error_code error = systemCall("open", named, [&] {
    const HANDLE handle = ::CreateFileW(named.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    probe.adopt(reinterpret_cast<std::intptr_t>(handle));
    return true;
  });
  if (error) return error;
  FileStatus status;
  error = readStatus(probe, named, status);
  // Closing the last handle removes the file.
  probe.discard();
  if (!error) time = status.changed;
  return error;
}

bool processHasEnded(unsigned long id) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

}  // namespace mcmerge::fs::native
