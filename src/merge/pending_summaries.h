#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/mc_file_id.h"

namespace mcmerge {

/// A line of the pending list that holds something, as PendingSummaries::load
/// returns it.
struct PendingListLine {
  std::size_t number = 0;           // counted from 1
  std::string text;                 // without the blanks around it
  std::optional<McFileId> summary;  // none when the line names no summary file
};

/// The summaries that are stale until this run rebuilds them, kept in a small
/// file in the merge directory. A run that ends early (an error, a crash) after
/// moving files leaves the file behind, and the next run rebuilds what it names,
/// so no summary stays wrong without anything to show it.
class PendingSummaries {
 public:
  /// The name of the list in the merge directory: never a data file name.
  static constexpr const char* fileName = ".mcmerge-pending";

  /// Reads the list an earlier run left in `mergeDirectory`, if any, one
  /// summary file name per line, and returns in the file's order each summary
  /// it names (once, at its first line) and every line that names none, which
  /// the caller reports: an operator adding names by hand expects each to be
  /// used. What editors add is ignored: a UTF-8 byte-order mark at the start,
  /// blanks (spaces, tabs, CR) around a line's text, and lines blank but for
  /// them. Prints nothing.
  std::vector<PendingListLine> load(const std::filesystem::path& mergeDirectory);

  /// Records `summary` in the list before a file of its kiln run is moved in or
  /// removed from the input directory. Raises when the list cannot be written,
  /// so nothing is moved or removed unrecorded.
  void addBeforeChange(const McFileId& summary);

  /// Once the run's summaries are written, leaves on the list only the
  /// `stillStale` ones, which the next run must rebuild, or removes the list
  /// when there are none.
  void keepOnly(const std::vector<McFileId>& stillStale);

 private:
  void write();

  std::filesystem::path listPath_;
  std::set<std::string> names_;
  bool onDisk_ = false;
};

}  // namespace mcmerge
