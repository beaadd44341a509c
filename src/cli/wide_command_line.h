#pragma once

// Windows hands a program its command line in UTF-16, and the 8-bit argv it
// derives uses the ANSI code page, which cannot carry every file name. The
// entry takes the wide words instead and converts them to UTF-8, the narrow
// form paths have on Windows.

#ifdef _WIN32

namespace mcmerge {

/// `runProgram` for the wide command line of `wmain`. While it runs, the
/// console shows output as UTF-8, so that the paths it prints appear as named;
/// the console's own setting is restored afterwards.
int runProgramWide(int argc, const wchar_t* const* argv);

/// `runReportProgram` the same way; its table's histogram is drawn in UTF-8
/// block characters.
int runReportProgramWide(int argc, const wchar_t* const* argv);

}  // namespace mcmerge

#endif
