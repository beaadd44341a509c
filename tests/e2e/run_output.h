#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace mcmerge::test {

/// A run's whole console output, cut where the system decides the order: the
/// per-file blocks follow the listing of the input directory, and the files that
/// one summary rebuild reads follow the listing of the merge directory. Those two
/// are kept sorted, everything else exactly as printed, so two outputs compare
/// equal only when they differ in nothing but the listing order.
struct RunOutput {
  /// Everything up to and including the "Reading from" line (or the whole output
  /// of a run that never got that far).
  std::string head;
  /// One block per input entry the tool reported, each an empty line and the
  /// lines from "-> found " on; sorted.
  std::vector<std::string> fileBlocks;
  /// From the removal phase's empty line to the end, or the error line that
  /// ended the listing phase; within each rebuild the "-> found " line of every
  /// file read, with the lines after it, are sorted as groups.
  std::string tail;

  bool operator==(const RunOutput&) const = default;

  static RunOutput of(std::string_view output);
};

inline void PrintTo(const RunOutput& output, std::ostream* os) {
  *os << "\n--- head ---\n" << output.head;
  for (const std::string& block : output.fileBlocks) *os << "--- file block ---" << block;
  *os << "--- tail ---" << output.tail << "--- end ---\n";
}

namespace run_output_detail {

inline std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

inline bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Sorts, inside each rebuild, the groups that start with a "-> found kiln=" line.
inline std::string sortRebuildFileGroups(std::string_view tail) {
  std::string result;
  std::vector<std::string> groups;
  const auto flush = [&] {
    std::sort(groups.begin(), groups.end());
    for (const std::string& group : groups) result += group;
    groups.clear();
  };
  for (const std::string& line : splitLines(tail)) {
    if (startsWith(line, "-> found kiln=")) {
      groups.push_back(line);
    } else if (!groups.empty() && startsWith(line, "-> reading boards from ")) {
      groups.back() += line;
    } else {
      flush();
      result += line;
    }
  }
  flush();
  return result;
}

}  // namespace run_output_detail

inline RunOutput RunOutput::of(std::string_view output) {
  using namespace run_output_detail;
  RunOutput result;
  const std::size_t reading = output.find("\nReading from \"");
  if (reading == std::string_view::npos) {
    result.head = output;
    return result;
  }
  const std::size_t headEnd = output.find('\n', reading + 1);
  const std::size_t bodyStart = headEnd == std::string_view::npos ? output.size() : headEnd + 1;
  result.head = output.substr(0, bodyStart);
  std::string_view body = output.substr(bodyStart);

  std::string_view listing = body;
  const std::size_t removal = body.find("\n-> looking for files to remove...\n");
  if (removal != std::string_view::npos) {
    // The removal phase starts with its empty line, the line end just before the marker's.
    listing = body.substr(0, removal);
    result.tail = sortRebuildFileGroups(body.substr(removal));
  } else {
    const std::size_t lastLine = body.rfind('\n', body.size() >= 2 ? body.size() - 2 : 0);
    const std::size_t errorStart = lastLine == std::string_view::npos ? 0 : lastLine + 1;
    if (startsWith(body.substr(errorStart), "Error occured: ")) {
      listing = body.substr(0, errorStart);
      result.tail = body.substr(errorStart);
    }
  }

  // Each block begins with an empty line; there are none inside a block.
  for (const std::string& line : splitLines(listing)) {
    if (line == "\n" || result.fileBlocks.empty()) result.fileBlocks.emplace_back();
    result.fileBlocks.back() += line;
  }
  std::sort(result.fileBlocks.begin(), result.fileBlocks.end());
  return result;
}

}  // namespace mcmerge::test
