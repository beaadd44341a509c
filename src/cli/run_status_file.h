#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "merge/run_counters.h"
#include "cli/directory_args.h"

namespace mcmerge {

/// A run that completed its pass, as a later status file keeps it.
struct CompletedRun {
  std::string started;  // ISO 8601, local time with its offset from UTC
  std::string ended;
  int exitStatus = 0;
  bool operator==(const CompletedRun&) const = default;
};

/// What a run keeps from the status file an earlier run left: what the runs
/// since have not replaced.
struct EarlierRuns {
  std::optional<CompletedRun> lastCompleted;
  /// When a run refused as busy first found the lock held, with no run
  /// completing its pass since.
  std::optional<std::string> lockHeldSince;
  bool operator==(const EarlierRuns&) const = default;
};

/// What the status file states of one run, for a monitoring system that
/// should not have to read the log.
struct RunStatus {
  std::string version;
  std::string started;  // ISO 8601, local time with its offset from UTC
  std::string ended;
  std::chrono::milliseconds duration{0};
  int exitStatus = 0;
  /// The text of the error that ended the run, when one did.
  std::optional<std::string> error;
  std::uint64_t warnings = 0;
  /// This run once it completed its pass, else as the earlier status file had it.
  EarlierRuns kept;
  /// How long the lock has been seen held, by this run's end; none while it
  /// is not known to be held.
  std::optional<std::int64_t> lockHeldSeconds;
  /// The counts of the closing report, and what it does not print; none when
  /// the run ended before its report.
  std::optional<RunCounters> counters;
};

/// The status file's text: one JSON object, one member a line.
std::string runStatusText(const RunStatus& status);

/// What `earlierText`, the text of the last status file, keeps for the runs
/// after it; nothing of it for a text that runStatusText did not write.
EarlierRuns earlierRunsOf(std::string_view earlierText);

/// What `status`, of a run that found the status file of `earlier` runs,
/// keeps: a run that completed its pass is the last completed run, and the
/// lock is no longer known to be held; one refused because the lock is held
/// keeps when the lock was first found held, or is that moment; every other
/// run keeps both as they were.
void keepEarlierRuns(RunStatus& status, const EarlierRuns& earlier);

/// The earlier runs that `statusFile`, as it stands, keeps: a file that is
/// missing, a link, no regular file, far larger than any status file or
/// unreadable keeps none.
EarlierRuns readEarlierRuns(const std::string& statusFile);

/// Refuses a status file whose directory cannot be looked at, a missing one
/// among them, with the FileSystemError ("status") naming that directory:
/// the status file could never be written, and the run should change nothing.
void refuseStatusFileWithoutDirectory(const std::string& statusFile);

/// Refuses, with std::invalid_argument, a status file that would stand in the
/// input or the merge directory of `settings`, where it would be taken for
/// input or sit among the data; each of them counts only once it exists as a
/// directory. Raises the FileSystemError ("status") of a status file whose
/// own directory cannot be looked at.
void refuseStatusFileAmongData(const std::string& statusFile, const DirectoryArguments& directories);

/// Writes `text` as `statusFile` as the report writes its files: under a
/// temporary name beside it, made durable, renamed over the last one. The
/// temporary files that ended runs left beside it are removed first.
void writeRunStatusFile(const std::string& statusFile, const std::string& text);

}  // namespace mcmerge
