#include "fs/temporary_file.h"

#include <atomic>
#include <string>

namespace mcmerge::fs {
namespace {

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
    file_.discard();
    native::discardFile(path_);
  }
}

std::error_code TemporaryFile::create(const native::Path& target) {
  static std::atomic<unsigned> counter{0};
  std::error_code error;
  // The target's name in it tells what a file left by a crash was for.
  for (int attempt = 0; attempt < 100; ++attempt) {
    native::Path name = std::string(prefix) + std::to_string(native::processId()) + "-" +
                        std::to_string(counter++) + "-";
    name += target.filename();
    name += std::string(suffix);
    path_ = target.parent_path() / name;
    error = native::createNew(path_, file_);
    if (!error) return {};
    if (error != std::errc::file_exists) break;
  }
  path_.clear();
  return error;
}

std::error_code TemporaryFile::finish() {
  if (std::error_code error = native::flushToDisk(file_, path_)) return error;
  return file_.close(path_);
}

bool isTemporaryFileName(std::string_view name) {
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  if (!takeNumberAndDash(name) || !takeNumberAndDash(name)) return false;
  return name.ends_with(suffix);
}

}  // namespace mcmerge::fs
