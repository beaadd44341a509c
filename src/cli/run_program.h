#pragma once

#include "cli/program_frame.h"

namespace mcmerge {

/// One whole run of the tool on a command line, in the frame both programs
/// share (program_frame.h): stamps, directory validation, the merge pass and,
/// when asked, the status file. Returns the exit status.
int runProgram(int argc, const char* const* argv);

}  // namespace mcmerge
