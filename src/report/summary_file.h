#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mcmerge {

/// The bytes of a summary file, or why they cannot be had.
struct SummaryFileText {
  std::optional<std::string> text;
  /// Empty when `text` holds the file's bytes.
  std::string problem;
};

/// Reads the summary file at `path`. A failure of the system is the problem,
/// in the one form of file-system errors; so is a file far longer than any
/// summary line, which is not read to its end.
SummaryFileText readSummaryFile(const std::filesystem::path& path);

}  // namespace mcmerge
