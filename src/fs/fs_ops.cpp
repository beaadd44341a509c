#include "fs/fs_ops.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>

#include "fs/fault_seam.h"
#include "fs/fs_error.h"
#include "fs/native_file.h"

namespace mcmerge::fs {
namespace stdfs = std::filesystem;
namespace {

// A file being written under a temporary name beside its final place. It is
// removed again unless it was put in place, so a failure leaves nothing behind.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (!path_.empty()) {
      file_.discard();
      native::discardFile(path_);
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  std::error_code create(const Path& target, unsigned permissions) {
    static std::atomic<unsigned> counter{0};
    std::error_code error;
    // A leading dot and a .tmp ending: never a data file name, never read as
    // one. The target's name in it tells what a file left by a crash was for.
    for (int attempt = 0; attempt < 100; ++attempt) {
      Path name = ".mcmerge-" + std::to_string(native::processId()) + "-" + std::to_string(counter++) + "-";
      name += target.filename();
      name += ".tmp";
      path_ = target.parent_path() / name;
      error = native::createNew(path_, permissions, file_);
      if (!error) return {};
      if (error != std::errc::file_exists) break;
    }
    path_.clear();
    return error;
  }

  const Path& path() const { return path_; }
  const native::FileHandle& file() const { return file_; }

  // Makes the content durable and closes it, ready to be renamed into place.
  std::error_code finish() {
    if (std::error_code error = native::flushToDisk(file_, path_)) return error;
    return file_.close(path_);
  }
  // Once renamed, the name belongs to the target and must not be removed.
  void release() { path_.clear(); }

 private:
  Path path_;
  native::FileHandle file_;
};

std::error_code writeAll(const native::FileHandle& file, const Path& path, const char* data, std::size_t size) {
  while (size > 0) {
    std::size_t written = 0;
    std::error_code error = native::write(file, path, data, size, written);
    if (error == std::errc::interrupted) continue;
    if (error) return error;
    data += written;
    size -= written;
  }
  return {};
}

std::size_t readSome(const native::FileHandle& file, const Path& path, char* buffer, std::size_t size,
                     std::error_code& error) {
  std::size_t count = 0;
  do {
    error = native::read(file, path, buffer, size, count);
  } while (error == std::errc::interrupted);
  return count;
}

// Copies the content, permissions and times of `from` into a new temporary
// file beside `to`, durably. Failures raise `operation` (from, to).
void copyBeside(const Path& from, const Path& to, const std::string& operation, TemporaryFile& copy) {
  auto fail = [&](std::error_code error) { throw FileSystemError(operation, error, {from, to}); };
  native::FileHandle source;
  if (std::error_code error = native::openForReading(from, source)) fail(error);
  native::FileStatus sourceStatus;
  if (std::error_code error = native::readStatus(source, from, sourceStatus)) fail(error);

  std::error_code error = copy.create(to, sourceStatus.permissions);
  if (error) fail(error);

  std::array<char, 1 << 16> buffer;
  for (;;) {
    const std::size_t count = readSome(source, from, buffer.data(), buffer.size(), error);
    if (error) fail(error);
    if (count == 0) break;
    if ((error = writeAll(copy.file(), copy.path(), buffer.data(), count))) fail(error);
  }
  if ((error = native::setTimes(copy.file(), copy.path(), sourceStatus.times))) fail(error);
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
  std::error_code error = native::removeFile(path);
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

DirectoryNames::DirectoryNames(const Path& directory) : directory_(directory) {
  std::error_code error = injectedFault("opendir", directory);
  if (!error) error = stream_.open(directory);
  if (error) throw FileSystemError("directory_iterator::directory_iterator", error, {directory});
}

std::optional<std::string_view> DirectoryNames::next() {
  if (started_ && !stream_.name().empty()) {
    std::error_code error = injectedFault("readdir", directory_, stream_.name());
    if (!error) error = stream_.advance();
    if (error) throw FileSystemError("directory_iterator::operator++", error);
  }
  started_ = true;
  if (stream_.name().empty()) return std::nullopt;
  return stream_.name();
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
  if ((error = native::renameReplacing(copy.path(), to))) throw FileSystemError(operation, error, {from, to});
  copy.release();
  return true;
}

MoveResult moveWithoutReplacing(const Path& from, const Path& to) {
  std::error_code error = native::renameWithoutReplacing(from, to);
  if (error == std::errc::file_exists) return MoveResult::targetTaken;
  if (error && error != std::errc::cross_device_link) throw FileSystemError("rename", error, {from, to});
  if (!error) return MoveResult::moved;

  TemporaryFile copy;
  copyBeside(from, to, "rename", copy);
  error = native::renameWithoutReplacing(copy.path(), to);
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
  if ((error = writeAll(file.file(), file.path(), content.data(), content.size())))
    throw FileSystemError("write", error, {target});
  if ((error = file.finish())) throw FileSystemError("close", error, {target});
  if ((error = native::renameReplacing(file.path(), target))) throw FileSystemError("rename", error, {target});
  file.release();
}

InputFile::InputFile(const Path& path) : path_(path) {
  openError_ = native::openForReading(path, file_);
  if (openError_) return;
  native::FileStatus status;
  openError_ = native::readStatus(file_, path, status);
  // A directory opens without complaint and fails only on reading.
  if (!openError_ && status.isDirectory) openError_ = std::make_error_code(std::errc::is_a_directory);
  if (openError_) file_.discard();
}

std::size_t InputFile::read(char* buffer, std::size_t size, std::error_code& error) {
  return readSome(file_, path_, buffer, size, error);
}

}  // namespace mcmerge::fs
