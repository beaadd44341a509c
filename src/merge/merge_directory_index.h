#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "data/mc_file_id.h"

namespace mcmerge {

using KilnRun = std::pair<std::uint64_t, std::uint64_t>;

/// The data files of the merge directory that belong to the kiln runs a run
/// rebuilds. The directory is listed once, on the first question, however many
/// summaries are rebuilt, and only the names of the wanted runs are kept.
class MergeDirectoryIndex {
 public:
  MergeDirectoryIndex(std::filesystem::path directory, std::set<KilnRun> wantedRuns);

  /// Every entry of the directory whose name is a data file name of kiln run
  /// `kilnRun`, the summary's own name included, in ascending name order.
  /// Raises the listing's FileSystemError.
  const std::vector<McFileId>& filesOfRun(const KilnRun& kilnRun);

 private:
  void listOnce();

  std::filesystem::path directory_;
  std::set<KilnRun> wantedRuns_;
  bool listed_ = false;
  std::map<KilnRun, std::vector<McFileId>> filesByRun_;
};

}  // namespace mcmerge
