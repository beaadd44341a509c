#include "fs/fs_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "fs/fault_seam.h"
#include "fs/fs_error.h"

namespace mcmerge::fs {
namespace stdfs = std::filesystem;
namespace {

std::error_code errnoCode() { return {errno, std::generic_category()}; }

// Runs one POSIX call unless the fault seam fails it first; returns its error.
template <class Call>
std::error_code systemCall(std::string_view name, const Path& path, Call call) {
  if (std::error_code fault = injectedFault(name, path)) return fault;
  return call() < 0 ? errnoCode() : std::error_code{};
}

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int value) : value_(value) {}
  ~Descriptor() {
    if (value_ >= 0) ::close(value_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return value_; }
  void reset(int value) {
    if (value_ >= 0) ::close(value_);
    value_ = value;
  }
  // Closes explicitly, because a close can report a write the disk refused.
  std::error_code close(const Path& path) {
    const int value = std::exchange(value_, -1);
    return systemCall("close", path, [&] { return ::close(value); });
  }

 private:
  int value_ = -1;
};

// A file being written under a temporary name beside its final place. It is
// removed again unless it was put in place, so a failure leaves nothing behind.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (!path_.empty()) {
      descriptor_.reset(-1);
      ::unlink(path_.c_str());
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  std::error_code create(const Path& target, mode_t mode) {
    static std::atomic<unsigned> counter{0};
    std::error_code error;
    // A leading dot and a .tmp ending: never a data file name, never read as
    // one. The target's name in it tells what a file left by a crash was for.
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = target.parent_path() / (".mcmerge-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(counter++) + "-" + target.filename().string() + ".tmp");
      int value = -1;
      error = systemCall("open", path_, [&] {
        value = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return value;
      });
      if (!error) {
        descriptor_.reset(value);
        return {};
      }
      if (error != std::errc::file_exists) break;
    }
    path_.clear();
    return error;
  }

  const Path& path() const { return path_; }
  int descriptor() const { return descriptor_.get(); }

  // Makes the content durable and closes it, ready to be renamed into place.
  std::error_code finish() {
    if (std::error_code error = systemCall("fsync", path_, [&] { return ::fsync(descriptor_.get()); })) return error;
    return descriptor_.close(path_);
  }
  // Once renamed, the name belongs to the target and must not be removed.
  void release() { path_.clear(); }

 private:
  Path path_;
  Descriptor descriptor_;
};

std::error_code writeAll(int descriptor, const Path& path, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = 0;
    std::error_code error = systemCall("write", path, [&] {
      written = ::write(descriptor, data, size);
      return written;
    });
    if (error == std::errc::interrupted) continue;
    if (error) return error;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

ssize_t readSome(int descriptor, const Path& path, char* buffer, std::size_t size, std::error_code& error) {
  ssize_t count = 0;
  do {
    error = systemCall("read", path, [&] {
      count = ::read(descriptor, buffer, size);
      return count;
    });
  } while (error == std::errc::interrupted);
  return error ? 0 : count;
}

std::error_code renameNoReplace(const Path& from, const Path& to) {
  std::error_code error = systemCall("rename", from, [&] {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  });
  if (error != std::errc::invalid_argument && error != std::errc::function_not_supported) return error;
  // File systems without an atomic no-replace rename still refuse to link over a name.
  error = systemCall("link", from, [&] { return ::link(from.c_str(), to.c_str()); });
  if (error) return error;
  return systemCall("unlink", from, [&] { return ::unlink(from.c_str()); });
}

// Copies the content, permissions and last-write time of `from` into a new
// temporary file beside `to`, durably. Failures raise `operation` (from, to).
void copyBeside(const Path& from, const Path& to, const std::string& operation, TemporaryFile& copy) {
  auto fail = [&](std::error_code error) { throw FileSystemError(operation, error, {from, to}); };
  Descriptor source;
  int value = -1;
  if (std::error_code error = systemCall("open", from, [&] {
        value = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        return value;
      }))
    fail(error);
  source.reset(value);
  struct stat sourceStatus {};
  if (std::error_code error = systemCall("stat", from, [&] { return ::fstat(source.get(), &sourceStatus); }))
    fail(error);

  std::error_code error = copy.create(to, sourceStatus.st_mode & 07777);
  if (error) fail(error);

  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t count = readSome(source.get(), from, buffer.data(), buffer.size(), error);
    if (error) fail(error);
    if (count == 0) break;
    if ((error = writeAll(copy.descriptor(), copy.path(), buffer.data(), static_cast<std::size_t>(count))))
      fail(error);
  }
  const std::array<timespec, 2> times{sourceStatus.st_atim, sourceStatus.st_mtim};
  if ((error = systemCall("utimens", copy.path(), [&] { return ::futimens(copy.descriptor(), times.data()); })))
    fail(error);
  if ((error = copy.finish())) fail(error);
}

// Fills `buffer` unless the file ends first; returns how much it holds.
std::size_t readFull(InputFile& file, const Path& path, char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    std::error_code error;
    const std::size_t count = file.read(buffer + filled, size - filled, error);
    if (error) throw FileSystemError("read", error, {path});
    if (count == 0) break;
    filled += count;
  }
  return filled;
}

}  // namespace

EntryKind entryKind(const Path& path, const std::string& operation) {
  std::error_code error = injectedFault("stat", path);
  stdfs::file_status status;
  if (!error) status = stdfs::status(path, error);
  if (error) {
    if (isNotFound(error)) return EntryKind::missing;
    throw FileSystemError(operation, error, {path});
  }
  switch (status.type()) {
    case stdfs::file_type::regular:
      return EntryKind::regularFile;
    case stdfs::file_type::directory:
      return EntryKind::directory;
    case stdfs::file_type::not_found:
      return EntryKind::missing;
    default:
      return EntryKind::other;
  }
}

bool exists(const Path& path) { return entryKind(path, "exists") != EntryKind::missing; }

void createDirectories(const Path& path) {
  if (path.empty()) return;  // nothing to create; the caller reports the empty name
  std::error_code error = injectedFault("mkdir", path);
  if (!error) stdfs::create_directories(path, error);
  if (error) throw FileSystemError("create_directories", error, {path});
}

Path canonical(const Path& path) {
  if (path.empty()) return {};
  std::error_code error = injectedFault("realpath", path);
  Path result;
  if (!error) result = stdfs::canonical(path, error);
  if (error) throw FileSystemError("canonical", error, {path});
  return result;
}

void removeFile(const Path& path) {
  std::error_code error = systemCall("unlink", path, [&] { return ::unlink(path.c_str()); });
  if (error && !isNotFound(error)) throw FileSystemError("remove", error, {path});
}

DirectoryListing::DirectoryListing(const Path& directory) {
  std::error_code error = injectedFault("opendir", directory);
  if (!error) position_ = stdfs::directory_iterator(directory, error);
  if (error) throw FileSystemError("directory_iterator::directory_iterator", error, {directory});
}

std::optional<Path> DirectoryListing::next() {
  if (started_ && position_ != stdfs::directory_iterator()) {
    std::error_code error = injectedFault("readdir", position_->path());
    if (!error) position_.increment(error);
    if (error) throw FileSystemError("directory_iterator::operator++", error);
  }
  started_ = true;
  if (position_ == stdfs::directory_iterator()) return std::nullopt;
  return position_->path();
}

struct DirectoryNames::Stream {
  explicit Stream(DIR* opened) : handle(opened) {}
  ~Stream() { ::closedir(handle); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  DIR* handle;
};

DirectoryNames::DirectoryNames(const Path& directory) : directory_(directory) {
  std::error_code error = injectedFault("opendir", directory);
  DIR* handle = nullptr;
  if (!error) {
    handle = ::opendir(directory.c_str());
    if (handle == nullptr) error = errnoCode();
  }
  if (!error) {
    stream_ = std::make_unique<Stream>(handle);
    error = advance();
  }
  if (error) throw FileSystemError("directory_iterator::directory_iterator", error, {directory});
}

DirectoryNames::~DirectoryNames() = default;

std::optional<std::string_view> DirectoryNames::next() {
  if (started_ && !name_.empty()) {
    std::error_code error = injectedFault("readdir", directory_, name_);
    if (!error) error = advance();
    if (error) throw FileSystemError("directory_iterator::operator++", error);
  }
  started_ = true;
  if (name_.empty()) return std::nullopt;
  return name_;
}

std::error_code DirectoryNames::advance() {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream_->handle);
    if (entry == nullptr) {
      name_ = {};
      return errno == 0 ? std::error_code{} : errnoCode();
    }
    name_ = entry->d_name;
    if (name_ != "." && name_ != "..") return {};
  }
}

bool copyUnderUpdateRule(const Path& from, const Path& to) {
  const std::string operation = "copy_file";
  std::error_code error = injectedFault("stat", to);
  const stdfs::file_status targetStatus = error ? stdfs::file_status{} : stdfs::status(to, error);
  if (error && !isNotFound(error)) throw FileSystemError(operation, error, {from, to});
  if (!error) {
    if (!stdfs::is_regular_file(targetStatus))
      throw FileSystemError(operation, std::make_error_code(std::errc::file_exists), {from, to});
    const auto sourceTime = stdfs::last_write_time(from, error);
    if (error) throw FileSystemError(operation, error, {from, to});
    const auto targetTime = stdfs::last_write_time(to, error);
    if (error) throw FileSystemError(operation, error, {from, to});
    if (!(targetTime < sourceTime)) return false;
  }
  TemporaryFile copy;
  copyBeside(from, to, operation, copy);
  if ((error = systemCall("rename", copy.path(), [&] { return ::rename(copy.path().c_str(), to.c_str()); })))
    throw FileSystemError(operation, error, {from, to});
  copy.release();
  return true;
}

MoveResult moveWithoutReplacing(const Path& from, const Path& to) {
  std::error_code error = renameNoReplace(from, to);
  if (error == std::errc::file_exists) return MoveResult::targetTaken;
  if (error && error != std::errc::cross_device_link) throw FileSystemError("rename", error, {from, to});
  if (!error) return MoveResult::moved;

  TemporaryFile copy;
  copyBeside(from, to, "rename", copy);
  error = renameNoReplace(copy.path(), to);
  if (error == std::errc::file_exists) return MoveResult::targetTaken;
  if (error) throw FileSystemError("rename", error, {from, to});
  copy.release();
  removeFile(from);
  return MoveResult::moved;
}

bool sameContent(const Path& first, const Path& second) {
  InputFile a(first);
  if (a.openError()) throw FileSystemError("read", a.openError(), {first});
  InputFile b(second);
  if (b.openError()) throw FileSystemError("read", b.openError(), {second});
  std::array<char, 1 << 16> bufferA;
  std::array<char, 1 << 16> bufferB;
  for (;;) {
    const std::size_t countA = readFull(a, first, bufferA.data(), bufferA.size());
    const std::size_t countB = readFull(b, second, bufferB.data(), bufferB.size());
    if (countA != countB) return false;
    if (countA == 0) return true;
    if (!std::equal(bufferA.begin(), bufferA.begin() + static_cast<std::ptrdiff_t>(countA), bufferB.begin()))
      return false;
  }
}

std::optional<std::string> readFileIfExists(const Path& path) {
  InputFile file(path);
  if (isNotFound(file.openError())) return std::nullopt;
  if (file.openError()) throw FileSystemError("read", file.openError(), {path});
  std::string content;
  std::array<char, 1 << 12> buffer;
  while (const std::size_t count = readFull(file, path, buffer.data(), buffer.size())) content.append(buffer.data(), count);
  return content;
}

void replaceFile(const Path& target, std::string_view content) {
  TemporaryFile file;
  std::error_code error = file.create(target, 0666);
  if (error) throw FileSystemError("open", error, {target});
  if ((error = writeAll(file.descriptor(), file.path(), content.data(), content.size())))
    throw FileSystemError("write", error, {target});
  if ((error = file.finish())) throw FileSystemError("close", error, {target});
  if ((error = systemCall("rename", file.path(), [&] { return ::rename(file.path().c_str(), target.c_str()); })))
    throw FileSystemError("rename", error, {target});
  file.release();
}

InputFile::InputFile(const Path& path) : path_(path) {
  openError_ = systemCall("open", path, [&] {
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return descriptor_;
  });
  if (openError_) return;
  struct stat status {};
  openError_ = systemCall("stat", path, [&] { return ::fstat(descriptor_, &status); });
  // A directory opens without complaint on POSIX systems and fails only on reading.
  if (!openError_ && S_ISDIR(status.st_mode)) openError_ = std::make_error_code(std::errc::is_a_directory);
  if (openError_ && descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

InputFile::~InputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::size_t InputFile::read(char* buffer, std::size_t size, std::error_code& error) {
  return static_cast<std::size_t>(readSome(descriptor_, path_, buffer, size, error));
}

}  // namespace mcmerge::fs
