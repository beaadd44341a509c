#pragma once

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

}  // namespace mcmerge::fs
