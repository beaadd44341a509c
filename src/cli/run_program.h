#pragma once

#include "cli/exit_status.h"

namespace mcmerge {

/// One whole run of the tool on a command line: banner, stamps, argument check,
/// directory validation, the merge pass; or, when asked, the usage text or the
/// version line alone. Every error that ends the run is printed here as one
/// "Error occured: " line. Returns the exit status.
int runProgram(int argc, const char* const* argv);

}  // namespace mcmerge
