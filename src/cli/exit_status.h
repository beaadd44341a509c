#pragma once

#include <system_error>

#include "cli/standard_output_console.h"

namespace mcmerge {

/// The statuses both programs end with, as documented for schedulers.
enum ExitStatus : int {
  exitComplete = 0,
  exitUsage = 1,
  exitError = 2,
  // Another run holds the merge directory: nothing was wrong and nothing was
  // done. The conventional "try again later", which a scheduler can be told to
  // take for success.
  exitAnotherRunMerging = 75,
};

/// The status to end with when standard output could not be written (a full
/// disk under a redirected log): the log is lost, so exitError whatever the
/// work earned; only a refused command line keeps exitUsage.
int statusWithBrokenOutput(int status);

/// Says on standard error, the one place left, that standard output failed.
void reportBrokenOutput(const std::error_code& failure);

/// The status to end with once the work that earned `status` is done: every
/// line held by `console` is written, and when standard output could not be
/// written, that is reported and the status changed as above.
int statusWithOutputChecked(int status, StandardOutputConsole& console);

}  // namespace mcmerge
