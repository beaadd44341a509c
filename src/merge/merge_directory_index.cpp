#include "merge/merge_directory_index.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "fs/fs_ops.h"
#include "fs/path_text.h"

namespace mcmerge {

MergeDirectoryIndex::MergeDirectoryIndex(std::filesystem::path directory, std::set<KilnRun> wantedRuns)
    : directory_(std::move(directory)), wantedRuns_(std::move(wantedRuns)) {}

const std::vector<McFileId>& MergeDirectoryIndex::filesOfRun(const KilnRun& kilnRun) {
  listOnce();
  return filesByRun_[kilnRun];
}

void MergeDirectoryIndex::listOnce() {
  if (listed_) return;
  // Most entries belong to runs nobody asked for: they are judged by their name
  // alone, and only the wanted ones become paths.
  fs::DirectoryNames listing(directory_);
  while (const std::optional<std::string_view> name = listing.next()) {
    // Any kind of entry counts by its name; whether it can be read is found out when it is.
    if (!isDataFileName(*name)) continue;
    const DataFileNumbers numbers = numbersOfDataFileName(*name);
    const auto wanted = wantedRuns_.find(KilnRun{numbers.kiln, numbers.run});
    if (wanted != wantedRuns_.end()) filesByRun_[*wanted].emplace_back(directory_ / fs::fromNarrow(std::string(*name)));
  }
  // Read in name order, the sums of a summary are the same on every file
  // system: single-precision additions depend on their order.
  for (auto& [run, files] : filesByRun_) std::sort(files.begin(), files.end());
  listed_ = true;
}

}  // namespace mcmerge
