#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cli/option_parser.h"
#include "cli/standard_output_console.h"
#include "core/console.h"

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

/// The version both programs are, as their version lines state it.
const char* toolVersion();

/// What sets one program apart inside the frame both programs share.
struct Program {
  std::string_view name;         // as its version line names it
  std::string_view bannerTitle;  // the banner's first line; empty for no banner
  std::function<void(Console&)> printUsage;
  /// The program's work; returns the status it earned.
  std::function<int(Console&)> work;
  /// Runs once the work has ended, whether it returned or raised, with the
  /// status it ended with and the text of the error it raised (empty when it
  /// returned), and returns the status to end with; may be empty.
  std::function<int(int status, const std::string& error, StandardOutputConsole&)> afterWork;
};

/// Runs `program` as `request` asks, on `console`: the version line alone;
/// else the banner, if the program has one, and then the usage text (status
/// exitComplete), the usage text and `refusal` if any (exitUsage), or the work.
/// An error the work raises is told as one error line and ends it with
/// exitError. At the end every line is written; when standard output could not
/// be written, that is said on standard error and the status changes as
/// statusWithBrokenOutput says. Returns the status to end with.
int runProgramInFrame(const Program& program, ParsedArguments::Request request, std::string_view refusal,
                      StandardOutputConsole& console);

/// The status to end with when standard output could not be written (a full
/// disk under a redirected log): the log is lost, so exitError whatever the
/// work earned; only a refused command line keeps exitUsage.
int statusWithBrokenOutput(int status);

}  // namespace mcmerge
