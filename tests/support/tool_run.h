#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace mcmerge::test {

/// The built tools under test.
inline const std::string toolBinary = MCMERGE_TEST_BINARY;
inline const std::string faultInjectedBinary = MCMERGE_TEST_FAULT_INJECTED_BINARY;

struct ToolOptions {
  /// Added to the tool's environment, e.g. {"MCMERGE_FAULTS", "rename=EXDEV"}.
  std::vector<std::pair<std::string, std::string>> environment;
  /// Run as this user and group instead of the caller: permissions mean nothing to root.
  std::optional<std::pair<uid_t, gid_t>> runAs;
  std::filesystem::path workingDirectory;
  /// Send SIGKILL after this many milliseconds, if the tool is still running.
  std::optional<int> killAfterMilliseconds;
};

struct ToolRun {
  int exitStatus = -1;      // 128 + the signal number when a signal ended it
  std::string output;       // everything written to standard output
  std::string errorOutput;  // everything written to standard error
};

/// Runs `binary` with `arguments` (argv[0] is `binary` unless `programName` is given).
ToolRun runTool(const std::string& binary, const std::vector<std::string>& arguments,
                const ToolOptions& options = {}, const std::string& programName = {});

/// The output with the scratch directory written as "<tmp>" and the banner's
/// build line, once checked to have the form "Built Mmm dd yyyy hh:mm:ss.",
/// written as "Built <build time>.", so that whole outputs can be compared.
std::string canonicalOutput(std::string output, const std::filesystem::path& scratch);

/// The user and group "nobody", for runs in which permissions must count.
std::pair<uid_t, gid_t> unprivilegedUser();

}  // namespace mcmerge::test
