#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/data_file_name.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"

namespace mcmerge {

/// A line of the pending list that holds something, as PendingSummaries::load
/// returns it.
struct PendingListLine {
  std::size_t number = 0;           // counted from 1
  std::string text;                 // without the blanks around it
  std::optional<DataFileName> summary;  // none when the line names no summary file
};

/// The summaries that are stale until this run rebuilds them, kept in a small
/// file in the merge directory. A run that ends early (an error, a crash) after
/// moving files leaves the file behind, and the next run rebuilds what it names,
/// so no summary stays wrong without anything to show it.
class PendingSummaries {
 public:
  /// The name of the list in the merge directory: never a data file name.
  static constexpr const char* fileName = ".mcmerge-pending";

  /// Whether the list is written: a dry run reads it and keeps its changes in memory.
  enum class Writes { made, none };
  explicit PendingSummaries(Writes writes = Writes::made) : writes_(writes) {}

  /// Reads the list an earlier run left in `mergeDirectory`, if any, one
  /// summary file name per line, and returns in the file's order each summary
  /// it names (once, at its first line) and every line that names none, which
  /// the caller reports: an operator adding names by hand expects each to be
  /// used. What editors add is ignored: a UTF-8 byte-order mark at the start,
  /// blanks (spaces, tabs, CR) around a line's text, and lines blank but for
  /// them. Prints nothing. An entry under the list's name that is not a
  /// regular file of a list's size is left as it is and unread (`refusal`).
  std::vector<PendingListLine> load(const std::filesystem::path& mergeDirectory);

  /// Why the entry under the list's name was left unread, if it was. Nothing is
  /// recorded while it stands there: a change that must be recorded first
  /// raises instead, so the input stays as it is.
  const std::optional<fs::OwnFileReading::Refusal>& refusal() const { return refusal_; }

  /// Records `summary` in the list before a file of its kiln run is moved in or
  /// removed from the input directory. Raises when the list cannot be written,
  /// so nothing is moved or removed unrecorded.
  void addBeforeChange(const DataFileName& summary);

  /// Records in one write the summaries of the changes that a group of files
  /// is about to make, each of which then finds its summary recorded: one flush
  /// to disk for the group instead of one for each kiln run it touches. When the
  /// write fails, nothing is recorded and the failure is kept for the first
  /// addBeforeChange that needs one of those summaries, which is where a write
  /// for each change would have failed.
  void recordAhead(const std::vector<DataFileName>& summaries);

  /// For a run that ends early: takes off the list the summaries recorded
  /// ahead that no change needed after all, so that the list names what a
  /// write for each change would have named. Never raises: a list that keeps
  /// them costs the next run a rebuild too many, no more.
  void withdrawUnneeded() noexcept;

  /// Once the run's summaries are written, leaves on the list only the
  /// `stillStale` ones, which the next run must rebuild, or removes the list
  /// when there are none.
  void keepOnly(const std::vector<DataFileName>& stillStale);

 private:
  void write();

  Writes writes_;
  std::filesystem::path listPath_;
  std::set<std::string> names_;
  bool onDisk_ = false;
  std::set<std::string> recordedAhead_;    // not yet needed by any change
  std::set<std::string> unrecordedAhead_;  // the names whose write failed
  std::optional<fs::FileSystemError> failedAhead_;
  std::optional<fs::OwnFileReading::Refusal> refusal_;
};

}  // namespace mcmerge
