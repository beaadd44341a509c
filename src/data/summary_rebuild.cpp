/*
 * Recomputes the summary of one kiln run from its data files and reports progress on the console.
 * rebuildSummary gathers the values of the run's files in one BoardStatistics, which readDataFile
 * fills file by file, then writes the summary from it. A file that cannot be opened or read to its
 * end costs a warning, and the rebuild goes on.
 */
#include "data/summary_rebuild.h"

#include <sstream>
#include <string>

#include "cli/console.h"
#include "cli/run_counters.h"
#include "data/board_statistics.h"
#include "data/board_value_reader.h"
#include "data/summary_file.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"

namespace mcmerge {
namespace {

// The console's default float form: six significant digits, no trailing zeros.
std::string consoleFloat(float value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

void readDataFile(const McFileId& file, BoardStatistics& statistics) {
  const std::string name = fs::narrow(file.path.filename());
  fs::InputFile input(file.path);
  if (input.openError()) {
    printLine("-> WARNING: cannot read " + name + ": " + input.openError().message());
    return;
  }
  printPart("-> reading boards from " + name);
  RunCounters& counters = runCounters();
  // Values count as they arrive, so those ahead of an unreadable one stay in the statistics.
  const ReadOutcome outcome = readBoardValues(input, [&](float value) {
    ++counters.boardValues;
    statistics.addBoardValue(value);
    // boardCount runs on from file to file: if one file leaves it at 7, the next dot comes at 10,
    // three boards into the following file.
    if (statistics.boardCount % 10 == 0) printPart(".");
  });
  // Closes the line of dots before a warning can follow.
  printLine(" [" + std::to_string(outcome.valuesAccepted) + "]");
  if (outcome.end == ReadEnd::unreadableValue) {
    printLine("-> WARNING: " + name + ": stopped at a value that cannot be read; the rest of the file was skipped");
  } else if (outcome.end == ReadEnd::readFailed) {
    printLine("-> WARNING: cannot read " + name + ": " + outcome.error.message());
  }
}

}  // namespace

void rebuildSummary(const McFileId& summary, MergeDirectoryIndex& mergeDirectory) {
  printLine();
  printLine("-> rebuilding " + summary.describe() + " (" + fs::narrow(summary.path) + ")");
  BoardStatistics statistics;
  // The list is empty for a run without files or one the index was not built to want; a summary of
  // no boards is then written.
  for (const McFileId& file : mergeDirectory.filesOfRun({summary.kiln, summary.run})) {
    // The index also lists a summary lying in the directory, and its totals must not be read as
    // boards.
    if (file.package == summary.package) continue;
    printLine("-> found " + file.describe() + " (" + fs::narrow(file.path.filename()) + ")");
    ++runCounters().dataFilesProcessed;
    readDataFile(file, statistics);
  }
  const float average = statistics.average();
  const float standardDeviation = statistics.standardDeviation();
  writeSummaryFile(summary.path, statistics, average, standardDeviation);
  printLine("-> boards=" + std::to_string(statistics.boardCount) + ", avg=" + consoleFloat(average) +
            ", sd=" + consoleFloat(standardDeviation));
}

}  // namespace mcmerge
