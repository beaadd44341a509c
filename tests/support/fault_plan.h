#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace mcmerge::test {

/// Which system calls of the file-system layer fail, read from a text such as
///   "rename@/merge/=EXDEV;write#3=ENOSPC;fsync#2=KILL"
/// Each rule is `call[@path-part][#n]=action`: the call's name, optionally a text
/// its path must contain, optionally which matching call (1 for the first) is hit,
/// every matching call otherwise; the action is an errno name, or KILL to end the
/// process on entry to that call, as a crash would. Paths are matched in their
/// generic form, with "/" between names on every system.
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
    std::optional<int> errorNumber;  // empty: kill
    std::uint64_t seen = 0;
  };
  std::vector<Rule> rules_;
  bool killRequested_ = false;
};

/// The status with which a killed tool ends, as runTool reports it: 128 + SIGKILL
/// on POSIX systems, where a signal ends it, and the same value on Windows,
/// where the process is terminated with it, so tests read one value.
inline constexpr int killedStatus = 128 + 9;

/// Ends this process at once, as a crash would: nothing is flushed, no
/// destructor runs.
void killThisProcess();

}  // namespace mcmerge::test
