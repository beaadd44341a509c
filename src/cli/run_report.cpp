/*
 * Prints the closing counts of a run from its RunCounters, row by row through the Console it is
 * handed, with a blank line before the table and another after "Done!".
 */
#include "cli/run_report.h"

#include <cstdint>
#include <string>

namespace mcmerge {

void printReport(const RunCounters& counters, Console& console) {
  const auto line = [&](const char* label, std::uint64_t value) { console.line(label + std::to_string(value)); };
  console.line();
  line("Number of summary files rebuilt in merge dir ......... ", counters.summariesRebuilt);
  line("Number of .mc backup files created ................... ", counters.backupsCreated);
  line("Number of .mc files moved from input to merge dir .... ", counters.filesMoved);
  line("Number of .mc files with duplicate package numbers ... ", counters.duplicatePackages);
  line("Number of .mc data files processed ................... ", counters.dataFilesProcessed);
  line("Number of individual moisture board values ........... ", counters.boardValues);
  // Zero prints no row at all. The label must keep the width of those above, dots included, or its
  // value leaves the column.
  if (counters.filesLeftByErrors > 0) {
    line("Number of .mc files left in input dir by errors ...... ", counters.filesLeftByErrors);
  }
  console.line();
  console.line("Done!");
  console.line();
}

}  // namespace mcmerge
