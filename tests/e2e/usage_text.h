/*
 * Builds the usage text a run is expected to print, so that a test can compare whole output
 * instead of searching for fragments. The program name and the time stamp are the only parts that
 * vary, and the caller passes both in; the banner is a constant because its build time is already
 * replaced by a fixed marker.
 */
#pragma once

#include <string>

// The usage text as the tool prints it, with this run's stamps: the 31 lines
// operators know, then the options.

namespace mcmerge::test {

// The first lines of every run's output, with the build time canonical.
inline const std::string banner = "Veldor Moisture Meter Merge\nBuilt <build time>.\n\n";

inline std::string usageText(const std::string& programName, const std::string& timeStamp) {
  const std::string yearStamp = timeStamp.substr(0, 4);
  // YEAR and TIMESTAMP stay literal in the two command examples; only the "as if it was" paths
  // show them replaced.
  return "Requires 2 or 3 parameters:\n"
         "\n"
         "\t- input directory\n"
         "\t- output directory\n"
         "\t- backup directory (optional)\n"
         "\n"
         "Examples:\n"
         "\n"
         "\t" + programName + " c:\\mx7k2\\data\\board_eastmill c:\\mx7k2\\data\\YEAR\n"
         "\t" + programName + " c:\\mx7k2\\data\\board_eastmill c:\\mx7k2\\data\\YEAR c:\\mx7k2\\backup\\TIMESTAMP\n"
         "\n"
         "If the word \"YEAR\" (case sensitive!) appears anywhere in a\n"
         "directory name, it will be replaced with the current 4-digit year.\n"
         "So a directory path like this one:\n"
         "\n"
         "\tC:\\mx7k2\\data\\YEAR_test\\\n"
         "\n"
         "would be interpreted as if it was:\n"
         "\n"
         "\tC:\\mx7k2\\data\\" + yearStamp + "_test\\\n"
         "\n"
         "If the word \"TIMESTAMP\" (case sensitive!) appears anywhere in a\n"
         "directory name, it will be replaced with the current date and time\n"
         "(using a 24-hour clock).  So a directory path like this one:\n"
         "\n"
         "\tC:\\mx7k2\\backup\\TIMESTAMP\\\n"
         "\n"
         "would be interpreted as if it was:\n"
         "\n"
         "\tC:\\mx7k2\\backup\\" + timeStamp + "\\\n"
         "\n"
         "Options:\n"
         "\n"
         "\t--settle=SECONDS  leave files written less than SECONDS ago for the next run\n"
         "\t--status-file=FILE\n"
         "\t                  write how the run ended to FILE as JSON, for monitoring\n"
         "\t-n, --dry-run     show what a run would do, changing nothing\n"
         "\t-q, --quiet       print only warnings, errors, files left for the next run\n"
         "\t                  and, if anything was done or left, the report\n"
         "\t--help            show this text\n"
         "\t--version         show the version and when it was built\n"
         "\t--                end of options: all that follows are directories\n"
         "\n";
}

}  // namespace mcmerge::test
