#pragma once

#include <cstdint>
#include <system_error>

#include "cli/buffered_console.h"

namespace mcmerge {

/// The tool's console: standard output, batched by BufferedConsole, which
/// writes the complete lines at least every tenth of a second, an error line
/// at once, and everything at the end of the run. Should the process end
/// through std::terminate (an exception nobody catches), what is held is
/// written first. One at a time per process: standard output is one. SIGPIPE
/// is ignored from its start, so that a reader that has gone makes a write fail
/// instead of ending the process.
class StandardOutputConsole : public BufferedConsole {
 public:
  StandardOutputConsole();
  ~StandardOutputConsole() override;
  StandardOutputConsole(const StandardOutputConsole&) = delete;
  StandardOutputConsole& operator=(const StandardOutputConsole&) = delete;

  /// Writes everything held and says why standard output failed, if a write
  /// to it ever did; no error when every line got out.
  std::error_code finish();

  /// How many warning lines ("-> WARNING: ...") were written so far, or
  /// tried to be where standard output failed.
  std::uint64_t warningLines() const;
};

}  // namespace mcmerge
