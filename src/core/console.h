#pragma once

#include <string>
#include <string_view>

namespace mcmerge {

/// Where a run reports what it does, line by line: standard output for the
/// tool, a recording in tests. The run owns no console; it is handed one.
class Console {
 public:
  virtual ~Console() = default;

  /// Writes one whole line; the line end is the console's business.
  virtual void line(std::string_view text = {}) = 0;

  /// Writes `text` without ending the line: the progress of a long read.
  virtual void part(std::string_view text) = 0;

  /// Writes one whole line that must be out at once, with every line before
  /// it, whatever happens next: a line that reports an error.
  virtual void urgentLine(std::string_view text) = 0;
};

/// A line of the log that reports an error: "Error occured: " and `what`.
inline std::string errorLine(std::string_view what) {
  std::string line = "Error occured: ";
  line += what;
  return line;
}

}  // namespace mcmerge
