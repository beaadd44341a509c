#pragma once

#include <string_view>

namespace mcmerge {

/// Writes one line to standard output and flushes it, so that an operator
/// watching a long run, or a log file read while it is written, sees each line
/// the moment it is complete.
void printLine(std::string_view text = {});

/// Writes `text` without ending the line, flushed at once: the progress of a
/// long read stays visible.
void printPart(std::string_view text);

}  // namespace mcmerge
