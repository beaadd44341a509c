#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fs/fault_seam.h"
#include "fs/flushes_in_flight.h"
#include "fs/native_file.h"

namespace mcmerge::fs::native {
namespace {

std::error_code errnoCode() { return {errno, std::generic_category()}; }

// Runs one call unless the fault seam fails it first; returns its error.
template <class Call>
std::error_code systemCall(std::string_view name, const Path& path, Call call) {
  if (std::error_code fault = injectedFault(name, path)) return fault;
  return call() < 0 ? errnoCode() : std::error_code{};
}

int descriptorOf(const FileHandle& file) { return static_cast<int>(file.value()); }

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISLNK(mode)) return FileKind::symbolicLink;
  return FileKind::other;
}

}  // namespace

FileHandle::~FileHandle() { discard(); }

void FileHandle::discard() {
  if (isOpen()) ::close(static_cast<int>(std::exchange(value_, invalid)));
}

std::error_code FileHandle::close(const Path& path) {
  const int descriptor = static_cast<int>(std::exchange(value_, invalid));
  return systemCall("close", path, [&] { return ::close(descriptor); });
}

void FileHandle::adopt(std::intptr_t value) {
  discard();
  value_ = value;
}

std::error_code openForReading(const Path& path, FileHandle& file, Links links) {
  // O_NONBLOCK lets a FIFO open without a writer; it changes nothing for a
  // regular file. O_NOFOLLOW makes a link at `path` fail with ELOOP.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::refused ? O_NOFOLLOW : 0);
  int descriptor = -1;
  const std::error_code error = systemCall("open", path, [&] {
    descriptor = ::open(path.c_str(), flags);
    return descriptor;
  });
  if (!error) file.adopt(descriptor);
  return error;
}

namespace {

// The types statfs reports for the file systems this file tells apart.
namespace fileSystemType {
constexpr long ext = 0xEF53;  // ext2, ext3 and ext4 alike
constexpr long xfs = 0x58465342;
constexpr long btrfs = 0x9123683E;
constexpr long f2fs = 0xF2F52010;
constexpr long tmpfs = 0x01021994;
constexpr long nfs = 0x6969;
constexpr long smb = 0x517B;
constexpr long cifs = static_cast<long>(0xFF534D42);
constexpr long smb2 = static_cast<long>(0xFE534D42);
constexpr long ceph = 0x00C36400;
constexpr long plan9 = 0x01021997;
constexpr long afs = 0x5346414F;
constexpr long fuse = 0x65735546;  // sshfs among others
}  // namespace fileSystemType

// A lease there sees only the writers of this machine, never a meter that
// writes from another, and some of them refuse it as if the file were open for
// writing whenever the server has not handed this machine its cache.
bool sharedOverANetwork(const struct statfs& fileSystem) {
  using namespace fileSystemType;
  const long type = static_cast<long>(fileSystem.f_type);
  return type == nfs || type == smb || type == cifs || type == smb2 || type == ceph || type == plan9 ||
         type == afs || type == fuse;
}

// A writer that opens the file in the moment the lease is held makes the
// system send SIGIO, whose default ends the process. The lease is given back
// at once, so the signal brings nothing to act on.
void ignoreLeaseBreaks() {
  static const bool ignored = ::signal(SIGIO, SIG_IGN) != SIG_ERR;
  static_cast<void>(ignored);
}

}  // namespace

std::error_code findWriter(const FileHandle& file, const Path& path, bool& held) {
  held = false;
  const int descriptor = descriptorOf(file);
  struct statfs fileSystem {};
  std::error_code error = systemCall("statfs", path, [&] { return ::fstatfs(descriptor, &fileSystem); });
  if (error) return error;
  if (sharedOverANetwork(fileSystem)) return std::make_error_code(std::errc::operation_not_supported);
  ignoreLeaseBreaks();
  error = systemCall("lease", path, [&] { return ::fcntl(descriptor, F_SETLEASE, F_RDLCK); });
  if (error == std::errc::resource_unavailable_try_again) {
    held = true;
    return {};
  }
  if (error) return error;
  // Giving back a lease of this opening cannot fail; the file's closing would give it back too.
  ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
  return {};
}

std::error_code createNew(const Path& path, FileHandle& file) {
  int descriptor = -1;
  const std::error_code error = systemCall("open", path, [&] {
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t{0666});
    return descriptor;
  });
  if (!error) file.adopt(descriptor);
  return error;
}

namespace {

Moment momentOf(const timespec& time) { return {std::int64_t{time.tv_sec}, std::int64_t{time.tv_nsec}}; }

// A time read from a file system, as the fault seam has it shown.
timespec asReported(timespec time) {
  const ReportedTimes& reported = reportedTimes();
  time.tv_sec += static_cast<time_t>(reported.shift.count());
  if (reported.wholeSeconds) time.tv_nsec = 0;
  return time;
}

void take(const struct stat& systemStatus, FileStatus& status) {
  status.kind = kindOf(systemStatus.st_mode);
  status.identity = {static_cast<std::uint64_t>(systemStatus.st_dev), static_cast<std::uint64_t>(systemStatus.st_ino)};
  status.size = static_cast<std::uint64_t>(systemStatus.st_size);
  status.links = static_cast<std::uint64_t>(systemStatus.st_nlink);
  status.times.lastAccess = asReported(systemStatus.st_atim);
  status.times.lastWrite = asReported(systemStatus.st_mtim);
  status.changed = momentOf(asReported(systemStatus.st_ctim));
}

}  // namespace

std::error_code readStatus(const FileHandle& file, const Path& path, FileStatus& status) {
  struct stat systemStatus {};
  const std::error_code error =
      systemCall("stat", path, [&] { return ::fstat(descriptorOf(file), &systemStatus); });
  if (!error) take(systemStatus, status);
  return error;
}

std::error_code readStatus(const Path& path, FileStatus& status) {
  struct stat systemStatus {};
  const std::error_code error = systemCall("stat", path, [&] { return ::stat(path.c_str(), &systemStatus); });
  if (!error) take(systemStatus, status);
  return error;
}

std::error_code readLinkKind(const Path& path, FileKind& kind) {
  struct stat systemStatus {};
  const std::error_code error = systemCall("lstat", path, [&] { return ::lstat(path.c_str(), &systemStatus); });
  if (!error) kind = kindOf(systemStatus.st_mode);
  return error;
}

std::error_code seekToStart(const FileHandle& file, const Path& path) {
  return systemCall("seek", path, [&] { return ::lseek(descriptorOf(file), 0, SEEK_SET) < 0 ? -1 : 0; });
}

std::error_code read(const FileHandle& file, const Path& path, char* buffer, std::size_t size,
                     std::size_t& count) {
  ssize_t result = 0;
  const std::error_code error = systemCall("read", path, [&] {
    result = ::read(descriptorOf(file), buffer, size);
    return result;
  });
  count = error ? 0 : static_cast<std::size_t>(result);
  return error;
}

std::error_code write(const FileHandle& file, const Path& path, const char* data, std::size_t size,
                      std::size_t& count) {
  ssize_t result = 0;
  const std::error_code error = systemCall("write", path, [&] {
    result = ::write(descriptorOf(file), data, size);
    return result;
  });
  count = error ? 0 : static_cast<std::size_t>(result);
  return error;
}

std::error_code truncateToEmpty(const FileHandle& file, const Path& path) {
  return systemCall("truncate", path, [&] {
    return ::ftruncate(descriptorOf(file), 0) != 0 || ::lseek(descriptorOf(file), 0, SEEK_SET) < 0 ? -1 : 0;
  });
}

std::error_code flushToDisk(const FileHandle& file, const Path& path) {
  return systemCall("fsync", path, [&] { return ::fsync(descriptorOf(file)); });
}

namespace {

// The local file systems whose flush as a whole writes out every file's data
// and waits for it, as a flush of each file would. A network file system may
// leave data in the server's cache that only a flush of the file itself
// sends on, so it is flushed file by file.
bool flushesAsAWhole(const struct statfs& fileSystem) {
  using namespace fileSystemType;
  const long type = static_cast<long>(fileSystem.f_type);
  return type == ext || type == xfs || type == btrfs || type == f2fs || type == tmpfs;
}

// Before Linux 5.8 syncfs reported no failure to write out the data it
// flushed, so a backup the disk refused would pass unnoticed; there every file
// is flushed on its own, which reports it.
bool wholeFlushReportsFailures() {
  static const bool reports = [] {
    struct utsname system {};
    unsigned major = 0;
    unsigned minor = 0;
    if (::uname(&system) != 0 || std::sscanf(system.release, "%u.%u", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
  }();
  return reports;
}

}  // namespace

std::error_code flushEachOnItsOwn(std::span<const FileToFlush> files, std::size_t& failed, CallsInFlight& inFlight) {
  return flushEachInFlight(files, inFlight, failed, [](const FileHandle& file) {
    return ::fsync(descriptorOf(file)) < 0 ? errnoCode() : std::error_code{};
  });
}

std::error_code flushTogether(std::span<const FileToFlush> files, std::size_t& failed, CallsInFlight& inFlight) {
  // Files of one directory lie on one file system; two directories on one file
  // system merely cost a second flush. The files to flush on their own are
  // gathered on the way and flushed together at its end, still before this
  // returns and so before any of them is put in place.
  std::vector<Path> flushedAsAWhole;
  std::vector<FileToFlush> onTheirOwn;
  std::vector<std::size_t> indexOnItsOwn;
  std::error_code stopped;
  std::size_t stoppedAt = 0;
  for (; stoppedAt < files.size(); ++stoppedAt) {
    const FileToFlush& entry = files[stoppedAt];
    const int descriptor = descriptorOf(entry.file);
    const Path directory = entry.path.parent_path();
    if (std::find(flushedAsAWhole.begin(), flushedAsAWhole.end(), directory) != flushedAsAWhole.end()) continue;
    struct statfs fileSystem {};
    stopped = systemCall("statfs", entry.path, [&] { return ::fstatfs(descriptor, &fileSystem); });
    if (!stopped && !(flushesAsAWhole(fileSystem) && wholeFlushReportsFailures())) {
      onTheirOwn.push_back(entry);
      indexOnItsOwn.push_back(stoppedAt);
    } else if (!stopped) {
      // Every file of the group is written by now, so this one flush covers
      // all of them in this directory.
      stopped = systemCall("syncfs", entry.path, [&] { return ::syncfs(descriptor); });
      flushedAsAWhole.push_back(directory);
    }
    if (stopped) break;
  }
  // Each of them comes before the file where the walk stopped, if any.
  std::size_t failedOfOwn = 0;
  if (const std::error_code error = flushEachOnItsOwn(onTheirOwn, failedOfOwn, inFlight)) {
    failed = indexOnItsOwn[failedOfOwn];
    return error;
  }
  failed = stoppedAt;
  return stopped;
}

std::error_code flushDirectory(const Path& directory) {
  if (std::error_code fault = injectedFault("fsync_directory", directory)) return fault;
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errnoCode();
  const std::error_code error = ::fsync(descriptor) < 0 ? errnoCode() : std::error_code{};
  ::close(descriptor);
  return error;
}

std::error_code setTimes(const FileHandle& file, const Path& path, const FileTimes& times) {
  std::array<timespec, 2> values{times.lastAccess, times.lastWrite};
  for (timespec& value : values) value.tv_sec -= static_cast<time_t>(reportedTimes().shift.count());
  return systemCall("utimens", path, [&] { return ::futimens(descriptorOf(file), values.data()); });
}

std::error_code renameReplacing(const Path& from, const Path& to) {
  return systemCall("rename", from, [&] { return ::rename(from.c_str(), to.c_str()); });
}

std::error_code renameWithoutReplacing(const Path& from, const Path& to) {
  std::error_code error = systemCall("rename", from, [&] {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  });
  if (error != std::errc::invalid_argument && error != std::errc::function_not_supported) return error;
  // File systems without an atomic no-replace rename still refuse to link over a name.
  error = systemCall("link", from, [&] { return ::link(from.c_str(), to.c_str()); });
  if (error) return error;
  return systemCall("unlink", from, [&] { return ::unlink(from.c_str()); });
}

std::error_code removeFile(const Path& path) {
  return systemCall("unlink", path, [&] { return ::unlink(path.c_str()); });
}

void discardFile(const Path& path) { ::unlink(path.c_str()); }

struct DirectoryStream::State {
  DIR* handle = nullptr;
  std::string_view name;  // in the dirent that readdir returned last
  ~State() {
    if (handle != nullptr) ::closedir(handle);
  }
};

DirectoryStream::DirectoryStream() : state_(std::make_unique<State>()) {}

DirectoryStream::~DirectoryStream() = default;

std::error_code DirectoryStream::open(const Path& directory) {
  state_->handle = ::opendir(directory.c_str());
  if (state_->handle == nullptr) return errnoCode();
  return advance();
}

std::string_view DirectoryStream::name() const { return state_->name; }

std::error_code DirectoryStream::advance() {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(state_->handle);
    if (entry == nullptr) {
      state_->name = {};
      return errno == 0 ? std::error_code{} : errnoCode();
    }
    state_->name = entry->d_name;
    if (state_->name != "." && state_->name != "..") return {};
  }
}

namespace {

// The name with the case of every ASCII letter turned: the name under which a
// file system that folds case finds the same entry.
std::string otherCase(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

// Whether the entry found under `name` is found under the other case of its
// name too, as on FAT, NTFS, a Samba share or an ext4 directory that folds
// case. Unsure answers say yes, which leaves the question to a listing.
bool foldsCase(int directory, const std::string& name, const struct stat& found) {
  const std::string other = otherCase(name);
  if (other == name) return false;
  struct stat status {};
  if (::fstatat(directory, other.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno != ENOENT;
  return status.st_dev == found.st_dev && status.st_ino == found.st_ino;
}

}  // namespace

std::error_code findNumberedNames(const Path& directory, const NumberedNames& names, std::vector<std::string>& found,
                                  bool& decided) {
  found.clear();
  decided = true;
  int descriptor = -1;
  std::error_code error = systemCall("opendir", directory, [&] {
    descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return descriptor;
  });
  if (error) return error;
  std::string name(names.beginning);
  name.append(names.digits, '0');
  name += names.ending;
  std::uint64_t count = 1;
  for (unsigned digit = 0; digit < names.digits; ++digit) count *= 10;
  // Case is asked once: a directory folds case for all its names or for none.
  bool caseAsked = false;
  for (std::uint64_t number = 0; number < count && !error; ++number) {
    std::uint64_t rest = number;
    for (std::size_t place = names.beginning.size() + names.digits; place-- > names.beginning.size(); rest /= 10)
      name[place] = static_cast<char>('0' + rest % 10);
    if ((error = injectedFault("lookup", directory, name))) break;
    struct stat status {};
    if (::fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) error = errnoCode();
      continue;
    }
    if (!caseAsked && foldsCase(descriptor, name, status)) {
      found.clear();
      decided = false;
      break;
    }
    caseAsked = true;
    found.push_back(name);
  }
  ::close(descriptor);
  if (error) found.clear();
  return error;
}

void makeRoomForOpenFiles(std::size_t count) {
  rlimit limit{};
  if (count == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == 0) return;
  const auto highest = static_cast<int>(std::min<rlim_t>({count, limit.rlim_cur, rlim_t{1} << 20}) - 1);
  // Any open descriptor will do to copy; the root directory is one every
  // process may open, whatever it was started with.
  const int anchor = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (anchor < 0) return;
  const int highCopy = ::fcntl(anchor, F_DUPFD_CLOEXEC, highest);
  if (highCopy >= 0) ::close(highCopy);
  ::close(anchor);
}

Moment lastWriteMoment(const FileTimes& times) { return momentOf(times.lastWrite); }

Moment now() {
  timespec time{};
  ::clock_gettime(CLOCK_REALTIME, &time);
  return momentOf(time);
}

std::error_code openForLocking(const Path& path, FileHandle& file) {
  // Read and write: the lock taken on it is a write lock, which the system
  // grants only on a file open for writing.
  int descriptor = -1;
  const std::error_code error = systemCall("open", path, [&] {
    descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode_t{0666});
    return descriptor;
  });
  if (!error) file.adopt(descriptor);
  return error;
}

std::error_code keepFromReadersThatMayNotWrite(const FileHandle& file, const Path& path, bool& changed) {
  changed = false;
  // A read lock needs no more than the right to read, and it keeps a write
  // lock from being granted: whoever may not write the file must not read it
  // either. Only its owner can change that.
  return systemCall("chmod", path, [&] {
    struct stat status {};
    if (::fstat(descriptorOf(file), &status) != 0) return -1;
    const mode_t readableWithoutWriting = ((status.st_mode & 0444) >> 1) & ~(status.st_mode & 0222);
    if (status.st_uid != ::geteuid() || readableWithoutWriting == 0) return 0;
    changed = true;
    return ::fchmod(descriptorOf(file), status.st_mode & 07777 & ~(readableWithoutWriting << 1));
  });
}

std::error_code lockWithoutWaiting(const FileHandle& file, const Path& path, bool& taken) {
  // A write lock on the whole file, belonging to this opening of it (an open
  // file description's lock): granted only on a file open for writing, so an
  // account that may only read the merge directory cannot take it, while
  // flock's lock, which flock(1) takes, needs no more than reading and would
  // let any such account stop every run. Closing another descriptor of the
  // same file elsewhere in the process does not drop it, unlike a process's
  // record lock. A network file system takes it to the server as a record
  // lock, which every client sees.
  struct flock wholeFile {};
  wholeFile.l_type = F_WRLCK;
  wholeFile.l_whence = SEEK_SET;
  const std::error_code error =
      systemCall("lock", path, [&] { return ::fcntl(descriptorOf(file), F_OFD_SETLK, &wholeFile); });
  taken = !error;
  const bool heldElsewhere = error == std::errc::operation_would_block ||
                             error == std::errc::resource_unavailable_try_again ||
                             error == std::errc::permission_denied;
  return heldElsewhere ? std::error_code{} : error;
}

std::error_code checkAccess(const Path& path, Access access) {
  const int mode = access == Access::changeEntries ? (W_OK | X_OK) : (R_OK | W_OK);
  // AT_EACCESS: the rights of the user the calls are made as, not the one who started the program.
  return systemCall("access", path, [&] { return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS); });
}

std::error_code probeFileSystemTime(const Path& directory, Moment& time) {
  FileHandle probe;
  const auto opened = [&](int descriptor) {
    if (descriptor >= 0) probe.adopt(descriptor);
    return descriptor;
  };
  Path named;
#ifdef O_TMPFILE
  std::error_code error = systemCall("open_tmpfile", directory, [&] {
    return opened(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  });
#else
  std::error_code error = std::make_error_code(std::errc::operation_not_supported);
#endif
  // A file system without nameless files (a share, FAT), or a system older
  // than they are: a named probe, made where no other name is.
  if (error) {
    named = directory / (std::string(clockProbePrefix) + std::to_string(processId()) + ".tmp");
    error = systemCall("open", named, [&] {
      return opened(::open(named.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    });
    if (error) return error;
  }
  FileStatus status;
  error = readStatus(probe, named.empty() ? directory : named, status);
  probe.discard();
  if (!named.empty()) static_cast<void>(removeFile(named));
  if (!error) time = status.changed;
  return error;
}

bool processHasEnded(unsigned long id) {
  const auto process = static_cast<pid_t>(id);
  if (process <= 0 || static_cast<unsigned long>(process) != id) return false;
  return ::kill(process, 0) != 0 && errno == ESRCH;
}

unsigned long processId() {
  // Asked for every temporary name; the number never changes, as the tool never forks.
  static const unsigned long id = static_cast<unsigned long>(::getpid());
  return id;
}

}  // namespace mcmerge::fs::native
