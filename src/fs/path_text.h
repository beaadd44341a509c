#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mcmerge::fs {

/// The path as the 8-bit text the operator sees and the tool compares. On POSIX
/// systems this is the native byte string; on Windows it is UTF-8, and a name
/// that UTF-8 cannot carry raises std::system_error.
std::string narrow(const std::filesystem::path& path);

/// The inverse of `narrow`.
std::filesystem::path fromNarrow(const std::string& text);

/// The narrow form between double quotes, with a backslash before every double
/// quote and every backslash inside it.
std::string quoted(const std::filesystem::path& path);

/// Any text quoted the same way, without making it a path first: text typed by
/// hand need not be text a file name can hold (bytes that are not UTF-8, on
/// Windows), and reporting it must not fail.
std::string quoted(std::string_view text);

}  // namespace mcmerge::fs
