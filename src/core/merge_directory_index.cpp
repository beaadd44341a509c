#include "core/merge_directory_index.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "fs/fs_ops.h"

namespace mcmerge {

MergeDirectoryIndex::MergeDirectoryIndex(std::filesystem::path directory, std::set<KilnRun> wantedRuns)
    : directory_(std::move(directory)), wantedRuns_(std::move(wantedRuns)) {}

MergeDirectoryIndex::MergeDirectoryIndex(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::vector<McFileId> MergeDirectoryIndex::filesOfRun(const KilnRun& kilnRun) {
  listOnce();
  std::vector<McFileId> files;
  const auto found = packagesByRun_.find(kilnRun);
  if (found == packagesByRun_.end()) return files;
  files.reserve(found->second.size());
  for (const std::uint16_t package : found->second) {
    McFileId& file = files.emplace_back(kilnRun.first, kilnRun.second, package);
    file.path = directory_ / file.path;
  }
  return files;
}

std::vector<KilnRun> MergeDirectoryIndex::runs() {
  listOnce();
  std::vector<KilnRun> kilnRuns;
  kilnRuns.reserve(packagesByRun_.size());
  for (const auto& [kilnRun, packages] : packagesByRun_) kilnRuns.push_back(kilnRun);
  return kilnRuns;
}

bool MergeDirectoryIndex::hasSummary(const KilnRun& kilnRun) {
  listOnce();
  const auto found = packagesByRun_.find(kilnRun);
  return found != packagesByRun_.end() && found->second.front() == 0;
}

void MergeDirectoryIndex::listOnce() {
  if (listed_) return;
  // Most entries of a merge run's listing belong to runs nobody asked for:
  // they are judged by their name alone.
  fs::DirectoryNames listing(directory_);
  while (const std::optional<std::string_view> name = listing.next()) {
    // Any kind of entry counts by its name; whether it can be read is found out when it is.
    if (!isDataFileName(*name)) continue;
    const DataFileNumbers numbers = numbersOfDataFileName(*name);
    const KilnRun kilnRun{numbers.kiln, numbers.run};
    if (wantedRuns_ && !wantedRuns_->contains(kilnRun)) continue;
    packagesByRun_[kilnRun].push_back(static_cast<std::uint16_t>(numbers.package));
  }
  // A data file name has three digits for the package, so package order is
  // name order. Read in name order, the sums of a summary are the same on
  // every file system: single-precision additions depend on their order.
  for (auto& [run, packages] : packagesByRun_) std::sort(packages.begin(), packages.end());
  listed_ = true;
}

}  // namespace mcmerge
