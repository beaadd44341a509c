#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data/mc_file_id.h"

namespace mcmerge {

/// The summaries that are stale until this run rebuilds them, kept in a small
/// file in the merge directory. A run that ends early (an error, a crash) after
/// moving files leaves the file behind, and the next run rebuilds what it names,
/// so no summary stays wrong without anything to show it.
class PendingSummaries {
 public:
  /// The name of the list in the merge directory: never a data file name.
  static constexpr const char* fileName = ".mcmerge-pending";

  /// Reads the list an earlier run left in `mergeDirectory`, if any, and
  /// returns the summaries it names, one per line (LF or CR LF, as an operator
  /// adding a name by hand may write it). Lines that name no summary are ignored.
  std::vector<McFileId> load(const std::filesystem::path& mergeDirectory);

  /// Records `summary` in the list before a file of its kiln run is moved in or
  /// removed from the input directory. Raises when the list cannot be written,
  /// so nothing is moved or removed unrecorded.
  void addBeforeChange(const McFileId& summary);

  /// Removes the list once every summary of the run is written.
  void clear();

 private:
  std::filesystem::path listPath_;
  std::set<std::string> names_;
  bool onDisk_ = false;
};

/// The one list of this process.
PendingSummaries& pendingSummaries();

}  // namespace mcmerge
