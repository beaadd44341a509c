#pragma once

#include <string_view>
#include <system_error>

#include "fs/native_file.h"

namespace mcmerge::fs {

/// A file being written under a temporary name beside its final place. It is
/// removed again unless it was put in place, so a failure leaves nothing behind;
/// a crash can, and the next run clears such leftovers by their name.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  /// Creates a new, empty file beside `target` under a name no one else uses.
  std::error_code create(const native::Path& target);

  const native::Path& path() const { return path_; }
  const native::FileHandle& file() const { return file_; }

  /// Makes the content durable and closes it, ready to be renamed into place.
  std::error_code finish();
  /// Once renamed, the name belongs to the target and must not be removed.
  void release() { path_.clear(); }

 private:
  native::Path path_;
  native::FileHandle file_;
};

/// Whether `name` has the form of the names TemporaryFile gives, and nothing
/// else: ".mcmerge-", the process number, "-", a counter, "-", any target name,
/// ".tmp". Never a data file name, so never read as one.
bool isTemporaryFileName(std::string_view name);

}  // namespace mcmerge::fs
