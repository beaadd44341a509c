#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "data/kiln_run_id.h"
#include "data/data_file_name.h"
#include "core/planned_changes.h"

namespace mcmerge {

/// The data file names of a merge directory, by kiln run: of the runs a merge
/// run rebuilds, or of every run, for the report. The directory is listed
/// once, on the first question, however many questions follow; when only a
/// few runs are wanted, their possible names are looked up instead, which
/// costs the same in an archive of any size and gives what a listing would. A
/// name is kept
/// as its package number alone, so that an archive of many years fits in
/// little memory; the names of a run are made when its files are asked for.
class MergeDirectoryIndex {
 public:
  /// Keeps the names of `wantedRuns` only. In a dry run (`plan` set) the names
  /// the plan would fill count too, and a directory the run would create is
  /// empty.
  MergeDirectoryIndex(std::filesystem::path directory, std::set<KilnRunId> wantedRuns,
                      const PlannedChanges* plan = nullptr);
  /// Keeps the names of every kiln run.
  explicit MergeDirectoryIndex(std::filesystem::path directory);

  /// The names of every entry of the directory that is a data file of kiln
  /// run `kilnRun`, the summary's own name included, in ascending name order.
  /// Raises the listing's FileSystemError.
  std::vector<DataFileName> filesOfRun(const KilnRunId& kilnRun);

  /// Every kept kiln run with at least one entry under a data file name of its
  /// own, a summary's name included, in ascending kiln and run. Raises as
  /// filesOfRun does.
  std::vector<KilnRunId> runs();

  /// Whether the summary name of `kilnRun` (package 000) is among its entries.
  bool hasSummary(const KilnRunId& kilnRun);

  const std::filesystem::path& directory() const { return directory_; }

 private:
  void listOnce();
  void listAll();
  /// Looks up every possible name of the wanted runs; false when only a
  /// listing can tell, with what was found so far still kept.
  bool lookUpWantedRuns();
  void keep(std::string_view name);

  std::filesystem::path directory_;
  std::optional<std::set<KilnRunId>> wantedRuns_;  // nothing: every run
  const PlannedChanges* plan_ = nullptr;
  bool listed_ = false;
  std::map<KilnRunId, std::vector<std::uint16_t>> packagesByRun_;
};

}  // namespace mcmerge
