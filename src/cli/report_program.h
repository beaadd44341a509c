#pragma once

namespace mcmerge {

/// One whole run of mcmerge-report on a command line, in the frame both
/// programs share (program_frame.h): the table of a merge directory's kiln
/// runs, the files asked for, the verification when asked. Reads the merge
/// directory and never writes into it. Returns the exit status.
int runReportProgram(int argc, const char* const* argv);

}  // namespace mcmerge
