/*
 * Holds the process-wide fault hook and time shift that tests install, and answers the file-system
 * layer's questions about them. Nothing here locks, so install them before other threads ask.
 */
#include "fs/fault_seam.h"

#include <string>
#include <utility>

#include "fs/path_text.h"

namespace mcmerge::fs {
namespace {

// Built on first use, so it is ready even during static initialisation elsewhere.
FaultHook& installedHook() {
  static FaultHook hook;
  return hook;
}

ReportedTimes& installedTimes() {
  static ReportedTimes times;
  return times;
}

}  // namespace

void setReportedTimes(ReportedTimes times) { installedTimes() = times; }

const ReportedTimes& reportedTimes() { return installedTimes(); }

void setFaultHook(FaultHook hook) { installedHook() = std::move(hook); }

std::error_code injectedFault(std::string_view call, const std::filesystem::path& path) {
  const FaultHook& hook = installedHook();
  return hook ? hook(call, path) : std::error_code{};
}

std::error_code injectedFault(std::string_view call, const std::filesystem::path& directory, std::string_view name) {
  const FaultHook& hook = installedHook();
  return hook ? hook(call, directory / fromNarrow(std::string(name))) : std::error_code{};
}

}  // namespace mcmerge::fs
