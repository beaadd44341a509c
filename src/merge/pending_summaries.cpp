#include "merge/pending_summaries.h"

#include <optional>
#include <stdexcept>
#include <string_view>

#include "fs/fs_ops.h"
#include "fs/path_text.h"

namespace mcmerge {

std::vector<McFileId> PendingSummaries::load(const std::filesystem::path& mergeDirectory) {
  listPath_ = mergeDirectory / fileName;
  names_.clear();
  const std::optional<std::string> content = fs::readFileIfExists(listPath_);
  onDisk_ = content.has_value();
  std::vector<McFileId> summaries;
  if (!content) return summaries;
  std::string_view rest = *content;
  while (!rest.empty()) {
    const std::size_t lineEnd = rest.find('\n');
    std::string line(rest.substr(0, lineEnd));
    rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
    // Operators add names by hand to have a summary rebuilt, often in an editor that ends lines with CR LF.
    if (line.ends_with('\r')) line.pop_back();
    if (!isDataFileName(line)) continue;
    const McFileId summary(fs::fromNarrow(line));
    if (summary.isSummary() && names_.insert(line).second) summaries.push_back(summary);
  }
  return summaries;
}

void PendingSummaries::addBeforeChange(const McFileId& summary) {
  const auto [added, isNew] = names_.insert(fs::narrow(summary.path.filename()));
  if (!isNew) return;
  // Written in name order, so the list and the next run's report of it do not
  // depend on the order the input directory happened to list its files in.
  std::string content;
  for (const std::string& pending : names_) content += pending + "\n";
  try {
    fs::replaceFile(listPath_, content);
  } catch (...) {
    names_.erase(added);
    throw;
  }
  onDisk_ = true;
}

void PendingSummaries::clear() {
  if (onDisk_) fs::removeFile(listPath_);
  onDisk_ = false;
  names_.clear();
}

PendingSummaries& pendingSummaries() {
  static PendingSummaries pending;
  return pending;
}

}  // namespace mcmerge
