#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace mcmerge::test {

#ifdef _WIN32
// Windows has no numeric users to switch to (see canRunAsOtherUser); the
// types exist so that ToolOptions reads the same everywhere.
using UserId = unsigned;
using GroupId = unsigned;
inline constexpr bool canRunAsOtherUser = false;
#else
using UserId = uid_t;
using GroupId = gid_t;
inline constexpr bool canRunAsOtherUser = true;
#endif

/// The built tools under test.
inline const std::string toolBinary = MCMERGE_TEST_BINARY;
inline const std::string faultInjectedBinary = MCMERGE_TEST_FAULT_INJECTED_BINARY;
inline const std::string reportBinary = MCMERGE_TEST_REPORT_BINARY;
inline const std::string faultInjectedReportBinary = MCMERGE_TEST_FAULT_INJECTED_REPORT_BINARY;

struct ToolOptions {
  /// Added to the tool's environment, e.g. {"MCMERGE_FAULTS", "rename=EXDEV"}.
  std::vector<std::pair<std::string, std::string>> environment;
  /// Run as this user and group instead of the caller: permissions mean nothing to root.
  /// Only where canRunAsOtherUser; elsewhere runTool raises std::runtime_error.
  std::optional<std::pair<UserId, GroupId>> runAs;
  std::filesystem::path workingDirectory;
  /// With runAs: the most processes and threads that user may have at once
  /// (RLIMIT_NPROC; root is never limited), 1 to refuse the tool every thread.
  std::optional<unsigned> processLimit;
  /// Kill the tool after this many milliseconds, if it is still running; it
  /// then ends with killedStatus (fault_plan.h).
  std::optional<int> killAfterMilliseconds;
  /// Where the tool's standard output goes instead of the pipe `output` reads,
  /// such as /dev/full, whose writes all fail. Only on POSIX systems;
  /// elsewhere runTool raises std::runtime_error.
  std::filesystem::path standardOutput;
  /// Standard output a pipe whose reader is gone before the tool starts, as
  /// under `| head -1` once head has its line, and SIGPIPE at its default,
  /// which ends a process that writes there, whatever the test process's
  /// disposition is. Only on POSIX systems; elsewhere runTool raises
  /// std::runtime_error.
  bool standardOutputReaderGone = false;
};

/// Windows programs end each console line in CR LF; the texts here hold LF
/// alone on every system, so that one expectation serves both.
struct ToolRun {
  int exitStatus = -1;      // 128 + the signal number when a signal ended it (killedStatus when killed)
  std::string output;       // everything written to standard output
  std::string errorOutput;  // everything written to standard error
};

/// Runs `binary` with `arguments` (argv[0] is `binary` unless `programName` is
/// given). The texts are UTF-8 on Windows, the narrow form of paths there.
ToolRun runTool(const std::string& binary, const std::vector<std::string>& arguments,
                const ToolOptions& options = {}, const std::string& programName = {});

/// The tool started as runTool starts it, left running while the test does
/// something else, such as starting a second run; `finish` then collects it.
/// No thread is involved, so starting another process meanwhile is safe.
class StartedTool {
 public:
  StartedTool(const std::string& binary, const std::vector<std::string>& arguments, const ToolOptions& options = {},
              const std::string& programName = {});
  /// Kills the tool if it was not finished, so that no run outlives its test.
  ~StartedTool();
  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;

  /// Waits for the tool's end (killing it once killAfterMilliseconds have passed
  /// since the start) and returns what it wrote and its status; once only.
  ToolRun finish();

 private:
  struct Process;
  std::unique_ptr<Process> process_;
};

/// The output with the scratch directory written as "<tmp>" and the banner's
/// build line, once checked to have the form "Built Mmm dd yyyy hh:mm:ss.",
/// written as "Built <build time>.", so that whole outputs can be compared.
/// Windows' backslashes in paths below the scratch directory become "/", so
/// that the same expectations hold there.
std::string canonicalOutput(std::string output, const std::filesystem::path& scratch);

/// Whether this process runs as root, to whom permissions mean nothing (never
/// on Windows, which has no such user).
bool runningAsRoot();

/// Makes `owner` the owner of `root` and of everything below it, links
/// themselves rather than what they name. Raises std::system_error naming the
/// entry it cannot hand over, and std::runtime_error where there are no such
/// owners; see canRunAsOtherUser.
void giveTreeTo(const std::filesystem::path& root, std::pair<UserId, GroupId> owner);

/// The user and group "nobody", for runs in which permissions must count.
/// Raises std::runtime_error where there is none; see canRunAsOtherUser.
std::pair<UserId, GroupId> unprivilegedUser();

}  // namespace mcmerge::test
