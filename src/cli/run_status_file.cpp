/*
 * Builds the JSON status text of a run and reads back the two members that must outlive it.
 * readEarlierRuns loads the last file and earlierRunsOf parses it; keepEarlierRuns merges the
 * result into the RunStatus, which runStatusText then renders and writeRunStatusFile puts on disk.
 * The last file therefore has to be read before it is replaced, and keepEarlierRuns needs started,
 * ended, exitStatus and counters already set. Writer and parser share an exact layout, so a change
 * to one needs the same change in the other.
 */
#include "cli/run_status_file.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/json_text.h"
#include "cli/local_time.h"
#include "cli/program_frame.h"
#include "data/whole_number_text.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"

namespace mcmerge {
namespace {

// Whole seconds and three decimals, without a detour through floating point.
std::string secondsText(std::chrono::milliseconds duration) {
  // A negative duration counts as 0, since a negative remainder would spoil the padding below.
  const std::int64_t milliseconds = std::max<std::int64_t>(duration.count(), 0);
  // Adding 1000 and dropping the first digit keeps leading zeros: 2045 ms gives 1045, then "045",
  // and so "2.045".
  const std::string fraction = std::to_string(1000 + milliseconds % 1000).substr(1);
  return std::to_string(milliseconds / 1000) + "." + fraction;
}

// Taken by value, so that sorting leaves the caller's list in its own order.
std::string namesArray(std::vector<std::string> names) {
  if (names.empty()) return "[]";
  std::sort(names.begin(), names.end());
  std::string text = "[";
  for (const std::string& name : names) {
    // A size of 1 means only the bracket stands there, so the first name gets no comma before it.
    text += text.size() == 1 ? "\n    " : ",\n    ";
    text += jsonString(name);
  }
  return text + "\n  ]";
}

// The members a later run reads back, each on a line of its own in the form
// written here, so that no general JSON reader is needed: a status file in any
// other form, edited or cut, keeps nothing.
constexpr std::string_view lastCompletedMember = "\n  \"lastCompleted\": ";
constexpr std::string_view lockHeldSinceMember = "\n  \"lockHeldSince\": ";

// Spaces and member order must match the literals completedRunOf takes off, or the next run loses
// the completed run.
std::string completedRunText(const std::optional<CompletedRun>& run) {
  if (!run) return "null";
  return "{\"started\": " + jsonString(run->started) + ", \"ended\": " + jsonString(run->ended) +
         ", \"exitStatus\": " + std::to_string(run->exitStatus) + "}";
}

// The value of `member` up to its line's end, the comma after it left out;
// empty when the text has no such line.
std::string_view memberValue(std::string_view text, std::string_view member) {
  // The member constants begin with a line break and the indentation, so a name matches only at
  // the start of its line.
  const std::size_t start = text.find(member);
  if (start == std::string_view::npos) return {};
  std::string_view value = text.substr(start + member.size());
  // Without a further line break find gives npos, and the value runs to the end of the text.
  value = value.substr(0, value.find('\n'));
  if (value.ends_with(',')) value.remove_suffix(1);
  return value;
}

// A time in quotes, as isoLocalTime writes it, at the start of `text`; taken off it.
std::optional<std::string> takeQuotedTime(std::string_view& text) {
  if (text.size() < 2 || text.front() != '"') return std::nullopt;
  const std::size_t end = text.find('"', 1);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view time = text.substr(1, end - 1);
  // Checked before anything is taken off, so on failure `text` is left as it was.
  if (!unixSecondsOfIsoTime(time)) return std::nullopt;
  text.remove_prefix(end + 1);
  return std::string(time);
}

bool takeLiteral(std::string_view& text, std::string_view literal) {
  if (!text.starts_with(literal)) return false;
  text.remove_prefix(literal.size());
  return true;
}

std::optional<CompletedRun> completedRunOf(std::string_view text) {
  std::optional<std::string> started, ended;
  // Each call takes its piece off the front of `text`, so the order of these operands is the order
  // of the members, and the first mismatch ends the parse. The value "null" already fails at the
  // first literal and gives no run.
  if (!takeLiteral(text, "{\"started\": ") || !(started = takeQuotedTime(text)) ||
      !takeLiteral(text, ", \"ended\": ") || !(ended = takeQuotedTime(text)) ||
      !takeLiteral(text, ", \"exitStatus\": ") || !text.ends_with('}'))
    return std::nullopt;
  text.remove_suffix(1);
  const std::optional<std::uint64_t> exitStatus = wholeNumberText(text, 0, 255);
  if (!exitStatus) return std::nullopt;
  return CompletedRun{*started, *ended, static_cast<int>(*exitStatus)};
}

// Far more than a status file of the longest list of names left by errors.
constexpr std::uint64_t largestEarlierStatusFile = 64u << 20;

}  // namespace

EarlierRuns earlierRunsOf(std::string_view earlierText) {
  EarlierRuns earlier;
  // Head and tail as runStatusText writes them; a file cut short lacks the closing brace and line
  // break, and keeps nothing.
  if (!earlierText.starts_with("{\n  \"program\": \"mcmerge\",\n") || !earlierText.ends_with("\n}\n")) return earlier;
  earlier.lastCompleted = completedRunOf(memberValue(earlierText, lastCompletedMember));
  std::string_view heldSince = memberValue(earlierText, lockHeldSinceMember);
  std::optional<std::string> time = takeQuotedTime(heldSince);
  // Anything after the closing quote rejects the time. A bad value here does not affect
  // lastCompleted, which was parsed on its own.
  if (time && heldSince.empty()) earlier.lockHeldSince = std::move(time);
  return earlier;
}

void keepEarlierRuns(RunStatus& status, const EarlierRuns& earlier) {
  // Counters being set is what marks a completed pass here, whatever the exit status is.
  if (status.counters) {
    status.kept.lastCompleted = CompletedRun{status.started, status.ended, status.exitStatus};
    status.kept.lockHeldSince.reset();
  } else {
    status.kept = earlier;
    // The first refusal sets the moment and later ones keep it: refused at 10:00:00 and again in a
    // run ending 10:05:01, the second reports 301 seconds.
    if (status.exitStatus == exitAnotherRunMerging && !status.kept.lockHeldSince)
      status.kept.lockHeldSince = status.started;
  }
  // Cleared before the early return, so that no older figure stays when the lock is not known to
  // be held.
  status.lockHeldSeconds.reset();
  if (!status.kept.lockHeldSince) return;
  const std::optional<std::int64_t> since = unixSecondsOfIsoTime(*status.kept.lockHeldSince);
  const std::optional<std::int64_t> now = unixSecondsOfIsoTime(status.ended);
  // A clock set back between the runs would give a negative span; it counts as 0.
  if (since && now) status.lockHeldSeconds = std::max<std::int64_t>(*now - *since, 0);
}

EarlierRuns readEarlierRuns(const std::string& statusFile) {
  try {
    const fs::OwnFileReading reading = fs::readOwnFileIfExists(fs::fromNarrow(statusFile), largestEarlierStatusFile);
    return reading.content ? earlierRunsOf(*reading.content) : EarlierRuns{};
  } catch (const fs::FileSystemError&) {
    // An earlier status file that cannot be read is as good as none: the
    // monitor then sees no completed run, which is worth its alarm.
    return {};
  }
}

void refuseStatusFileWithoutDirectory(const std::string& statusFile) {
  fs::Path directory = fs::fromNarrow(statusFile).parent_path();
  // A bare file name has no parent path and stands in the current directory.
  if (directory.empty()) directory = ".";
  // Called only for the error it throws; the identity itself is not needed.
  static_cast<void>(fs::identityOf(directory, "status"));
}

std::string runStatusText(const RunStatus& status) {
  // The values are finished JSON text: strings have gone through jsonString, while numbers, true,
  // false and null stay bare. "program" must stay first, because earlierRunsOf checks for it at
  // the head.
  std::vector<std::pair<const char*, std::string>> members = {
      {"program", jsonString("mcmerge")},
      {"version", jsonString(status.version)},
      {"started", jsonString(status.started)},
      {"ended", jsonString(status.ended)},
      {"durationSeconds", secondsText(status.duration)},
      {"exitStatus", std::to_string(status.exitStatus)},
      {"reportPrinted", status.counters ? "true" : "false"},
  };
  // "error" is left out when there is none, whereas the kept members below are always written, as
  // null if unset.
  if (status.error) members.emplace_back("error", jsonString(*status.error));
  members.emplace_back("warnings", std::to_string(status.warnings));
  members.emplace_back("lastCompleted", completedRunText(status.kept.lastCompleted));
  members.emplace_back("lockHeldSince", status.kept.lockHeldSince ? jsonString(*status.kept.lockHeldSince) : "null");
  members.emplace_back("lockHeldSeconds", status.lockHeldSeconds ? std::to_string(*status.lockHeldSeconds) : "null");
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
    // This line break and indentation are what memberValue searches for.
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
    // The empty argument is tested first, so it is never looked up on disk.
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
  // A run killed while it replaced the file left its temporary file beside it.
  fs::discardLeftoverTemporariesOf(fs::fromNarrow(statusFile));
  // Comes after the removal, so that the temporary file made here cannot be among those discarded.
  fs::replaceFile(fs::fromNarrow(statusFile), text);
}

}  // namespace mcmerge
