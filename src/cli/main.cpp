/*
 * Enters the program with wide arguments on Windows and narrow ones elsewhere.
 */
#include "cli/run_program.h"
#include "cli/wide_command_line.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return mcmerge::runProgramWide(argc, argv); }
#else
int main(int argc, char** argv) { return mcmerge::runProgram(argc, argv); }
#endif
