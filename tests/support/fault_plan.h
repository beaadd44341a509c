#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fs/fault_seam.h"

namespace mcmerge::test {

/// Which system calls of the file-system layer fail, read from a text such as
///   "rename@/merge/=EXDEV;write#3=ENOSPC;fsync#2=KILL"
/// Each rule is `call[@path-part][#n]=action`: the call's name, optionally a text
/// its path must contain, optionally which matching call (1 for the first) is hit,
/// every matching call otherwise (the name "flush" matches both ways a file is
/// made durable, "fsync" of the file and "syncfs" of its whole file system,
/// whichever the system at hand uses); the action is an errno name, KILL to end
/// the process on entry to that call, as a crash would, "KILL <milliseconds>" to
/// end it so after holding the call that long, as a run hung there until someone
/// kills it, or one of three things after which the call proceeds:
///   "GROW <path>"  appends `grownText` to the file at <path>, as a writer still at work;
///   "PLANT <path>" puts a new file holding `plantedText` under <path> by a rename,
///                  as a meter that writes a package under a name just merged;
///   "PAUSE <path>" creates an empty file at <path> and waits until it is gone, so
///                  that a test sees the run stopped at that call and lets it go on
///                  by removing the file.
/// Paths are matched in their generic form, with "/" between names on every system.
/// A crash may take the tool's last tenth of a second of lines with it; a test
/// that needs the whole log of a killed run uses "KILL 2000", held far longer.
/// A full group's flush, the write of the pending list and the finishing of
/// its files run on a thread of its own, beside the finishing of the group
/// before it and the beginning of the next files, and the first listing of the
/// merge directory runs beside the beginning of the first files: a counted
/// rule whose path matches calls of more than one of them (".tmp" with
/// backups, say) may count them in any order, so such a rule names a path only
/// one of them uses.
inline constexpr const char* grownText = ",13.0";
inline constexpr const char* plantedText = "a package written while the run went on\n21.5\n";

class FaultPlan {
 public:
  /// Raises std::invalid_argument for a text that is not a plan.
  explicit FaultPlan(std::string_view text);

  /// The failure for this call, if a rule hits it. Counts the calls that match.
  std::error_code decide(std::string_view call, const std::filesystem::path& path);

  /// Whether the call that `decide` last answered must end the process.
  bool killRequested() const { return killRequested_; }

 private:
  struct Rule {
    std::string call;
    std::string pathPart;
    std::optional<std::uint64_t> nth;
    enum class Action { fail, kill, grow, plant, pause };
    Action action = Action::fail;
    int errorNumber = 0;
    std::filesystem::path effectPath;  // for grow, plant and pause
    std::chrono::milliseconds holdBeforeKill{0};
    std::uint64_t seen = 0;
  };
  std::vector<Rule> rules_;
  bool killRequested_ = false;
};

/// Names, in the environment of the fault-injected tool, how every file system
/// shows its times in that run: "ahead N" or "behind N" (N seconds, as a file
/// server whose clock runs so far from this computer's), "whole seconds", or
/// "whole seconds" with one of the others after it, as "whole seconds, ahead N".
inline constexpr const char* reportedTimesVariable = "MCMERGE_FILE_TIMES";

/// The times such a text asks for; raises std::invalid_argument for any other text.
fs::ReportedTimes reportedTimesFrom(std::string_view text);

/// The status with which a killed tool ends, as runTool reports it: 128 + SIGKILL
/// on POSIX systems, where a signal ends it, and the same value on Windows,
/// where the process is terminated with it, so tests read one value.
inline constexpr int killedStatus = 128 + 9;

/// Names, in a Windows tool's environment, the inherited event by which it asks
/// the test that started it to end it (its handle's value in decimal).
inline constexpr const char* killRequestVariable = "MCMERGE_KILL_REQUEST_EVENT";

/// Ends this process at once, as a crash would: nothing is flushed, no
/// destructor runs. On Windows, when the test that started the process waits
/// on a kill request (killRequestVariable), the process asks it and stops
/// there; that test then ends it from outside.
void killThisProcess();

}  // namespace mcmerge::test
