#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "fs/calls_in_flight.h"
#include "fs/native_file.h"

namespace mcmerge::fs {

/// A file being written under a temporary name beside its final place, then
/// made durable and put in place by a rename: the target holds either what it
/// held or the whole new content, never a part. Removed again unless it was put
/// in place, so a failure leaves nothing behind; a crash can, and the next run
/// clears such leftovers by their name.
class TemporaryFile {
 public:
  enum class Replace { no, yes };

  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  /// Creates a new, empty file beside `target` under a name no one else uses.
  std::error_code create(const native::Path& target);

  /// Appends all of `data`.
  std::error_code write(std::string_view data);

  /// Gives the file the last-write time (and access time) of another.
  std::error_code setTimes(const native::FileTimes& times);

  /// Makes the content durable and closes the file.
  std::error_code finish();

  /// finish() for many files at once, at the cost of about one: all of them
  /// written, none yet put in place; where each is flushed on its own, the
  /// flushes go through `inFlight` together. On a failure `failed` is the index
  /// of the file it concerns; every file before it is finished.
  friend std::error_code finishTogether(std::span<TemporaryFile* const> files, std::size_t& failed,
                                        CallsInFlight& inFlight);

  /// Renames the finished file to its target. Without `Replace::yes` a taken
  /// target fails with an error equal to errc::file_exists and is left as it
  /// was. Once renamed, the name belongs to the target.
  std::error_code putInPlace(Replace replace);

  const native::Path& path() const { return path_; }

 private:
  native::Path target_;
  native::Path path_;
  native::FileHandle file_;
};

/// Whether `name` has the form of the names TemporaryFile gives, and nothing
/// else: ".mcmerge-", the process number, "-", a counter, "-", any target name,
/// ".tmp". Never a data file name, so never read as one.
bool isTemporaryFileName(std::string_view name);

/// The name of the target a temporary name was made for; empty for a name
/// that isTemporaryFileName refuses.
std::string_view targetNameOf(std::string_view temporaryName);

/// The number of the process that made a temporary name; nothing for a name
/// that isTemporaryFileName refuses or a number too large for any process.
std::optional<unsigned long> processOfTemporaryName(std::string_view temporaryName);

std::error_code finishTogether(std::span<TemporaryFile* const> files, std::size_t& failed, CallsInFlight& inFlight);

/// Writes the whole of `data` to `file` from where it stands, going on past
/// interruptions ("write").
std::error_code writeWhole(const native::FileHandle& file, const native::Path& path, std::string_view data);

}  // namespace mcmerge::fs
