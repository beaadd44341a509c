#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace mcmerge::fs {

/// A test's stand-in answer for the system calls of the file-system layer. The
/// layer asks the hook before each call, naming the call ("rename", "write",
/// "fsync", ...) and the path it concerns; a non-empty error code is taken as that
/// call's failure, so tests can make a disk fill up or a move cross devices.
using FaultHook = std::function<std::error_code(std::string_view call, const std::filesystem::path& path)>;

/// Installs `hook` for the rest of the process; an empty hook removes it.
void setFaultHook(FaultHook hook);

/// The failure the hook asks for, or an empty code when there is no hook or it
/// lets the call through.
std::error_code injectedFault(std::string_view call, const std::filesystem::path& path);

/// The same for the entry `name` of `directory`, whose path is composed only
/// when a hook is installed, so that a long listing builds no path per entry.
std::error_code injectedFault(std::string_view call, const std::filesystem::path& directory, std::string_view name);

/// A test's stand-in for the clock of every file system: each time the
/// file-system layer reads from one (a file's last-write, access and change
/// times, a probe's) is moved by `shift` and, with `wholeSeconds`, cut to its
/// whole second, as a file server whose clock runs ahead of this computer's or
/// behind it, or a file system that keeps whole seconds, shows them. A time the
/// layer sets on a file is moved back by `shift`, so that it reads back as set.
struct ReportedTimes {
  std::chrono::seconds shift{0};
  bool wholeSeconds = false;
};

/// Installs `times` for the rest of the process; the default is the system's own.
void setReportedTimes(ReportedTimes times);

/// What setReportedTimes installed.
const ReportedTimes& reportedTimes();

}  // namespace mcmerge::fs
