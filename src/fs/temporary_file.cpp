/*
 * Writes a new file beside its target under a temporary name, then renames it to the target's
 * name. The order is create, write, setTimes if wanted, finish or finishTogether, then putInPlace;
 * setTimes needs the handle that finishing closes. While path_ is not empty the temporary file is
 * this object's to delete. The functions at the end parse the names that create builds.
 */
#include "fs/temporary_file.h"

#include <string>
#include <vector>

namespace mcmerge::fs {
namespace {

// A whole name looks like .mcmerge-412-0-a.txt.tmp: process, attempt, target. The parsers below
// rely on this layout, so it must change in both places.
constexpr std::string_view prefix = ".mcmerge-";
constexpr std::string_view suffix = ".tmp";

// Takes one or more ASCII digits and the dash after them from the front of `text`.
bool takeNumberAndDash(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits == text.size() || text[digits] != '-') return false;
  text.remove_prefix(digits + 1);
  return true;
}

}  // namespace

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) {
    // The handle goes first, because on Windows createNew does not share deletion and an open file
    // could not be deleted.
    file_.discard();
    native::discardFile(path_);
  }
}

std::error_code TemporaryFile::create(const native::Path& target) {
  target_ = target;
  std::error_code error;
  // The process number keeps other runs' names apart, and the target's name
  // tells what a file left by a crash was for; the attempt number steps past a
  // leftover of an earlier process that had the same number.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    native::Path name = std::string(prefix) + std::to_string(native::processId()) + "-" + std::to_string(attempt) + "-";
    name += target.filename();
    name += std::string(suffix);
    path_ = target.parent_path() / name;
    error = native::createNew(path_, file_);
    if (!error) return {};
    if (error != std::errc::file_exists) break;
  }
  // No file was created, and the name may be another run's, so the destructor must not delete it.
  path_.clear();
  return error;
}

std::error_code TemporaryFile::write(std::string_view data) { return writeWhole(file_, path_, data); }

std::error_code writeWhole(const native::FileHandle& file, const native::Path& path, std::string_view data) {
  while (!data.empty()) {
    std::size_t written = 0;
    const std::error_code error = native::write(file, path, data.data(), data.size(), written);
    if (error == std::errc::interrupted) continue;
    if (error) return error;
    // One call may take only part of the data, on Windows at most 1 GiB, so the loop goes on with
    // the rest.
    data.remove_prefix(written);
  }
  return {};
}

std::error_code TemporaryFile::setTimes(const native::FileTimes& times) {
  return native::setTimes(file_, path_, times);
}

std::error_code TemporaryFile::finish() {
  if (std::error_code error = native::flushToDisk(file_, path_)) return error;
  return file_.close(path_);
}

std::error_code finishTogether(std::span<TemporaryFile* const> files, std::size_t& failed, CallsInFlight& inFlight) {
  std::vector<native::FileToFlush> toFlush;
  toFlush.reserve(files.size());
  for (const TemporaryFile* file : files) toFlush.push_back({file->file_, file->path_});
  if (std::error_code error = native::flushTogether(toFlush, failed, inFlight)) return error;
  // The caller's index is the loop counter: if closing the third file fails, it holds 2, and the
  // later files stay open until they are discarded.
  for (failed = 0; failed < files.size(); ++failed) {
    TemporaryFile& file = *files[failed];
    if (std::error_code error = file.file_.close(file.path_)) return error;
  }
  return {};
}

std::error_code TemporaryFile::putInPlace(Replace replace) {
  const std::error_code error = replace == Replace::yes ? native::renameReplacing(path_, target_)
                                                        : native::renameWithoutReplacing(path_, target_);
  // After a failed rename the path stays, so the destructor still removes the temporary file.
  if (!error) path_.clear();
  return error;
}

std::string_view targetNameOf(std::string_view name) {
  if (!isTemporaryFileName(name)) return {};
  name.remove_prefix(prefix.size());
  takeNumberAndDash(name);
  takeNumberAndDash(name);
  name.remove_suffix(suffix.size());
  return name;
}

std::optional<unsigned long> processOfTemporaryName(std::string_view name) {
  if (!isTemporaryFileName(name)) return std::nullopt;
  name.remove_prefix(prefix.size());
  unsigned long process = 0;
  for (const char digit : name.substr(0, name.find('-'))) {
    const auto value = static_cast<unsigned long>(digit - '0');
    // Tests for overflow before multiplying. With a 32-bit limit of 4294967295, 429496729 followed
    // by 6 is refused, while followed by 5 it just fits.
    if (process > (static_cast<unsigned long>(-1) - value) / 10) return std::nullopt;
    process = process * 10 + value;
  }
  return process;
}

bool isTemporaryFileName(std::string_view name) {
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  if (!takeNumberAndDash(name) || !takeNumberAndDash(name)) return false;
  return name.ends_with(suffix);
}

}  // namespace mcmerge::fs
