/*
 * Remembers in one locked map which source file each target name would be filled from. Without a
 * plan, changeLine and bytesOf give back their line and path unchanged.
 */
#include "core/planned_changes.h"

#include "fs/path_text.h"

namespace mcmerge {

void PlannedChanges::put(const std::filesystem::path& target, const std::filesystem::path& source) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // A later change to the same target replaces the earlier source.
  sources_.insert_or_assign(target, source);
}

std::optional<std::filesystem::path> PlannedChanges::sourceOf(const std::filesystem::path& path) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = sources_.find(path);
  if (found == sources_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> PlannedChanges::namesIn(const std::filesystem::path& directory) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  // Only direct children match: for directory m, m/a gives a, while m/s/b has parent m/s and is
  // left out.
  for (const auto& [target, source] : sources_)
    if (target.parent_path() == directory) names.push_back(fs::narrow(target.filename()));
  return names;
}

std::string changeLine(std::string line, const PlannedChanges* plan) {
  if (plan) line += notDoneMark;
  return line;
}

std::filesystem::path bytesOf(const std::filesystem::path& path, const PlannedChanges* plan) {
  if (plan) {
    if (std::optional<std::filesystem::path> source = plan->sourceOf(path)) return *source;
  }
  return path;
}

}  // namespace mcmerge
