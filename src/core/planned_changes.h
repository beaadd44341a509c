#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcmerge {

/// What a dry run would have put where: each name a move, a backup or a
/// temporary put in place would take, and the file whose bytes would stand
/// under it. The steps take their decisions as a run would, with these names
/// seen as taken by those bytes, and print each change as not done; nothing is
/// written anywhere. A run that changes things has none (a null pointer).
/// Steps finish on other threads than they begin on, so every call locks.
class PlannedChanges {
 public:
  /// `target` would hold the bytes that are now in `source`.
  void put(const std::filesystem::path& target, const std::filesystem::path& source);

  /// Where the bytes that would stand at `path` are now, if a change put them there.
  std::optional<std::filesystem::path> sourceOf(const std::filesystem::path& path) const;

  /// The names a change would put directly in `directory`.
  std::vector<std::string> namesIn(const std::filesystem::path& directory) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::filesystem::path> sources_;
};

/// Ends every line that tells of a change a dry run did not make.
inline constexpr std::string_view notDoneMark = " (dry run: not done)";

/// The line that tells of a change: as it is when the change is made, and
/// marked as not done in a dry run (`plan` set).
std::string changeLine(std::string line, const PlannedChanges* plan);

/// Where the bytes under `path` are to be read: where a planned change would
/// take them from, or `path` itself.
std::filesystem::path bytesOf(const std::filesystem::path& path, const PlannedChanges* plan);

}  // namespace mcmerge
