#include "data/merge_directory_index.h"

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
  fs::DirectoryListing listing(directory_);
  while (const std::optional<fs::Path> entry = listing.next()) {
    // Any kind of entry counts by its name; whether it can be read is found out when it is.
    if (!isDataFileName(fs::narrow(entry->filename()))) continue;
    McFileId id(*entry);
    const KilnRun kilnRun{id.kiln, id.run};
    if (wantedRuns_.count(kilnRun) != 0) filesByRun_[kilnRun].push_back(std::move(id));
  }
  listed_ = true;
}

}  // namespace mcmerge
