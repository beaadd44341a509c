#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "merge/run_counters.h"
#include "cli/directory_args.h"

namespace mcmerge {

/// What the status file states of one run, for a monitoring system that
/// should not have to read the log.
struct RunStatus {
  std::string version;
  std::string started;  // ISO 8601, local time with its offset from UTC
  std::string ended;
  std::chrono::milliseconds duration{0};
  int exitStatus = 0;
  /// The counts of the closing report, and what it does not print; none when
  /// the run ended before its report.
  std::optional<RunCounters> counters;
};

/// The status file's text: one JSON object, one member a line.
std::string runStatusText(const RunStatus& status);

/// Refuses, with std::invalid_argument, a status file that would stand in the
/// input or the merge directory of `settings`, where it would be taken for
/// input or sit among the data; each of them counts only once it exists as a
/// directory. Raises the FileSystemError ("status") of a status file whose
/// own directory cannot be looked at.
void refuseStatusFileAmongData(const std::string& statusFile, const DirectoryArguments& directories);

/// Writes `text` as `statusFile` as the report writes its files: under a
/// temporary name beside it, made durable, renamed over the last one.
void writeRunStatusFile(const std::string& statusFile, const std::string& text);

}  // namespace mcmerge
