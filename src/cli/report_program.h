#pragma once

namespace mcmerge {

/// One whole run of mcmerge-report on a command line: the table of a merge
/// directory's kiln runs, the files asked for, the verification when asked;
/// or the usage text or the version line alone. Reads the merge directory and
/// never writes into it. Every error that ends the run is printed here as one
/// "Error occured: " line. Returns the exit status (ExitStatus).
int runReportProgram(int argc, const char* const* argv);

}  // namespace mcmerge
