#include "cli/run_status_file.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "cli/json_text.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"

namespace mcmerge {
namespace {

// Whole seconds and three decimals, without a detour through floating point.
std::string secondsText(std::chrono::milliseconds duration) {
  const std::int64_t milliseconds = std::max<std::int64_t>(duration.count(), 0);
  const std::string fraction = std::to_string(1000 + milliseconds % 1000).substr(1);
  return std::to_string(milliseconds / 1000) + "." + fraction;
}

std::string namesArray(std::vector<std::string> names) {
  if (names.empty()) return "[]";
  std::sort(names.begin(), names.end());
  std::string text = "[";
  for (const std::string& name : names) {
    text += text.size() == 1 ? "\n    " : ",\n    ";
    text += jsonString(name);
  }
  return text + "\n  ]";
}

}  // namespace

std::string runStatusText(const RunStatus& status) {
  std::vector<std::pair<const char*, std::string>> members = {
      {"program", jsonString("mcmerge")},
      {"version", jsonString(status.version)},
      {"started", jsonString(status.started)},
      {"ended", jsonString(status.ended)},
      {"durationSeconds", secondsText(status.duration)},
      {"exitStatus", std::to_string(status.exitStatus)},
      {"reportPrinted", status.counters ? "true" : "false"},
  };
  if (const std::optional<RunCounters>& counters = status.counters) {
    const std::pair<const char*, std::uint64_t> counts[] = {
        {"summariesRebuilt", counters->summariesRebuilt},
        {"backupsCreated", counters->backupsCreated},
        {"filesMoved", counters->filesMoved},
        {"duplicatePackages", counters->duplicatePackages},
        {"dataFilesProcessed", counters->dataFilesProcessed},
        {"boardValues", counters->boardValues},
        {"filesLeftByErrors", counters->filesLeftByErrors},
        {"summariesKeptStale", counters->summariesKeptStale},
        {"filesHeldBack", counters->filesHeldBack},
    };
    for (const auto& [name, count] : counts) members.emplace_back(name, std::to_string(count));
    members.emplace_back("namesLeftByErrors", namesArray(counters->namesLeftByErrors));
  }
  std::string text = "{";
  for (const auto& [name, value] : members) {
    text += text.size() == 1 ? "\n  " : ",\n  ";
    text += jsonString(name);
    text += ": ";
    text += value;
  }
  return text + "\n}\n";
}

void refuseStatusFileAmongData(const std::string& statusFile, const DirectoryArguments& directories) {
  for (const std::string* directory : {&directories.input, &directories.merge}) {
    const fs::Path path = fs::fromNarrow(*directory);
    if (directory->empty() || fs::entryKind(path, "status") != fs::EntryKind::directory) continue;
    if (fs::standsIn(fs::fromNarrow(statusFile), path)) {
      std::string reason = "the status file must lie outside the input and merge directories: \"";
      reason += statusFile;
      reason += '"';
      throw std::invalid_argument(reason);
    }
  }
}

void writeRunStatusFile(const std::string& statusFile, const std::string& text) {
  fs::replaceFile(fs::fromNarrow(statusFile), text);
}

}  // namespace mcmerge
