/*
 * Enters the report program, with wide arguments on Windows and narrow ones elsewhere.
 */
#include "cli/report_program.h"
#include "cli/wide_command_line.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return mcmerge::runReportProgramWide(argc, argv); }
#else
int main(int argc, char** argv) { return mcmerge::runReportProgram(argc, argv); }
#endif
