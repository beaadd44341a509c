#include "merge/summary_rebuild.h"

#include <sstream>
#include <string>

#include "data/board_statistics.h"
#include "data/summary_line.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "merge/board_file_reading.h"

namespace mcmerge {
namespace {

// The console's default float form: six significant digits, no trailing zeros.
std::string consoleFloat(float value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

void readDataFile(const McFileId& file, BoardStatistics& statistics, Console& console, RunCounters& counters) {
  const std::string name = fs::narrow(file.path.filename());
  fs::InputFile input(file.path);
  if (input.openError()) {
    console.line("-> WARNING: cannot read " + name + ": " + input.openError().message());
    return;
  }
  console.part("-> reading boards from " + name);
  const BoardFileReading reading = readBoardFile(input, [&](float value) {
    ++counters.boardValues;
    statistics.addBoardValue(value);
    if (statistics.boardCount % 10 == 0) console.part(".");
  });
  console.line(" [" + std::to_string(reading.values.valuesAccepted) + "]");
  if (reading.readError) {
    console.line("-> WARNING: cannot read " + name + ": " + reading.readError.message());
  } else if (reading.values.end == ReadEnd::unreadableValue) {
    console.line("-> WARNING: " + name + ": stopped at a value that cannot be read; the rest of the file was skipped");
  }
}

// Replaces the summary file with the record, never leaving a partial one behind.
void writeSummaryFile(const fs::Path& path, const BoardStatistics& statistics, float average,
                      float standardDeviation) {
  fs::replaceFile(path, formatSummaryLine(statistics, average, standardDeviation));
}

}  // namespace

void rebuildSummary(const McFileId& summary, MergeDirectoryIndex& mergeDirectory, Console& console,
                    RunCounters& counters) {
  console.line();
  console.line("-> rebuilding " + summary.describe() + " (" + fs::narrow(summary.path) + ")");
  BoardStatistics statistics;
  for (const McFileId& file : mergeDirectory.filesOfRun({summary.kiln, summary.run})) {
    if (file.package == summary.package) continue;
    console.line("-> found " + file.describe() + " (" + fs::narrow(file.path.filename()) + ")");
    ++counters.dataFilesProcessed;
    readDataFile(file, statistics, console, counters);
  }
  const float average = statistics.average();
  const float standardDeviation = statistics.standardDeviation();
  writeSummaryFile(summary.path, statistics, average, standardDeviation);
  console.line("-> boards=" + std::to_string(statistics.boardCount) + ", avg=" + consoleFloat(average) +
               ", sd=" + consoleFloat(standardDeviation));
}

}  // namespace mcmerge
