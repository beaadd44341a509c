#include "core/merge_directory_index.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fs/fs_ops.h"

namespace mcmerge {

MergeDirectoryIndex::MergeDirectoryIndex(std::filesystem::path directory, std::set<KilnRunId> wantedRuns,
                                         const PlannedChanges* plan)
    : directory_(std::move(directory)), wantedRuns_(std::move(wantedRuns)), plan_(plan) {}

MergeDirectoryIndex::MergeDirectoryIndex(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::vector<DataFileName> MergeDirectoryIndex::filesOfRun(const KilnRunId& kilnRun) {
  listOnce();
  std::vector<DataFileName> files;
  const auto found = packagesByRun_.find(kilnRun);
  if (found == packagesByRun_.end()) return files;
  files.reserve(found->second.size());
  for (const std::uint16_t package : found->second) files.emplace_back(kilnRun, package);
  return files;
}

std::vector<KilnRunId> MergeDirectoryIndex::runs() {
  listOnce();
  std::vector<KilnRunId> kilnRuns;
  kilnRuns.reserve(packagesByRun_.size());
  for (const auto& [kilnRun, packages] : packagesByRun_) kilnRuns.push_back(kilnRun);
  return kilnRuns;
}

bool MergeDirectoryIndex::hasSummary(const KilnRunId& kilnRun) {
  listOnce();
  const auto found = packagesByRun_.find(kilnRun);
  return found != packagesByRun_.end() && found->second.front() == 0;
}

namespace {

// Up to this many kiln runs, their names are looked up instead of listing the
// directory: each run costs 1,000 look-ups (every package number of its kiln
// and run) whatever the directory holds, a listing costs every entry of it.
// Measured on a local disk (bench/README.md), one run's look-ups cost about
// as much as listing 5,000 to 17,000 entries, so up to four runs cost no more
// than listing the archive of one year (21,000 entries), and far less once
// the archive holds more; a small archive lists faster, but then both are
// cheap.
constexpr std::size_t mostRunsLookedUp = 4;

}  // namespace

void MergeDirectoryIndex::listOnce() {
  if (listed_) return;
  // A dry run's merge directory may be one the run would create.
  const bool directoryStands = !plan_ || fs::exists(directory_);
  if (directoryStands && !(wantedRuns_ && wantedRuns_->size() <= mostRunsLookedUp && lookUpWantedRuns())) listAll();
  // A planned name is one that stood free, whichever way the names were found.
  if (plan_) {
    for (const std::string& name : plan_->namesIn(directory_)) keep(name);
  }
  // A data file name has three digits for the package, so package order is
  // name order. Read in name order, the sums of a summary are the same on
  // every file system: single-precision additions depend on their order.
  for (auto& [run, packages] : packagesByRun_) std::sort(packages.begin(), packages.end());
  listed_ = true;
}

void MergeDirectoryIndex::listAll() {
  packagesByRun_.clear();
  fs::DirectoryNames listing(directory_);
  while (const std::optional<std::string_view> name = listing.next()) keep(*name);
}

bool MergeDirectoryIndex::lookUpWantedRuns() {
  for (const KilnRunId& kilnRun : *wantedRuns_) {
    // Every data file name of a kiln run is its summary's name with another
    // package number in place of 000; a run whose numbers make no data file
    // name has no entry a listing would keep.
    const DataFileName summary(kilnRun, 0);
    const std::string& summaryName = summary.text();
    if (!isDataFileName(summaryName)) continue;
    constexpr std::string_view package = "000.mc";
    const std::string_view beginning = std::string_view(summaryName).substr(0, summaryName.size() - package.size());
    const std::optional<std::vector<std::string>> names =
        fs::findNumberedNames(directory_, {beginning, 3, package.substr(3)});
    if (!names) return false;
    for (const std::string& name : *names) keep(name);
  }
  return true;
}

// Most entries of a merge run's listing belong to runs nobody asked for: they
// are judged by their name alone, as are looked-up and planned names.
void MergeDirectoryIndex::keep(std::string_view name) {
  // Any kind of entry counts by its name; whether it can be read is found out when it is.
  const std::optional<DataFileName> dataFile = DataFileName::parse(name);
  if (!dataFile) return;
  if (wantedRuns_ && !wantedRuns_->contains(dataFile->kilnRun())) return;
  packagesByRun_[dataFile->kilnRun()].push_back(static_cast<std::uint16_t>(dataFile->package()));
}

}  // namespace mcmerge
