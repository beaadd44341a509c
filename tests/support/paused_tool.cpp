/*
 * Starts the fault-injected tool with a plan that stops it at one call, then polls for the signal
 * file it creates there; finish removes that file, which lets the tool run on.
 */
#include "paused_tool.h"

#include <chrono>
#include <thread>

#include "fs/path_text.h"

namespace mcmerge::test {
namespace {

ToolOptions pausedAt(const std::string& callRule, const std::filesystem::path& pauseSignal) {
  ToolOptions options;
  options.environment = {{"MCMERGE_FAULTS", callRule + "=PAUSE " + fs::narrow(pauseSignal)}};
  return options;
}

bool appearsWithinAMinute(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

// Members initialize in declaration order, so the signal path is ready before the tool starts and
// the wait comes last. A timeout only leaves holds_ false.
PausedTool::PausedTool(const std::vector<std::string>& arguments, const std::string& callRule)
    : pauseSignal_(signals_.path() / "paused"),
      tool_(faultInjectedBinary, arguments, pausedAt(callRule, pauseSignal_)),
      holds_(appearsWithinAMinute(pauseSignal_)) {}

ToolRun PausedTool::finish() {
  std::filesystem::remove(pauseSignal_);
  return tool_.finish();
}

}  // namespace mcmerge::test
