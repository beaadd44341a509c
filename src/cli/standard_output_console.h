#pragma once

#include "merge/console.h"

namespace mcmerge {

/// The tool's console: standard output, flushed after every line and every
/// part of one, so that an operator watching a long run, or a log file read
/// while it is written, sees each line the moment it is complete.
class StandardOutputConsole : public Console {
 public:
  void line(std::string_view text = {}) override;
  void part(std::string_view text) override;
};

}  // namespace mcmerge
