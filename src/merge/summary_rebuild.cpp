#include "merge/summary_rebuild.h"

#include <sstream>
#include <string>

#include "data/board_statistics.h"
#include "data/summary_line.h"
#include "fs/fs_error.h"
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

// Reads one data file into the statistics. A file the system cannot read, at
// the start or part way through, makes any summary written now wrong: false,
// with the error reported. A directory or a FIFO under a data file name holds
// no data and never will; it is passed over with a warning.
bool readDataFile(const McFileId& file, BoardStatistics& statistics, Console& console, RunCounters& counters) {
  const std::string name = fs::narrow(file.path.filename());
  fs::InputFile input(file.path);
  const std::error_code& openError = input.openError();
  if (openError == std::errc::is_a_directory || openError == fs::notARegularFile()) {
    console.line("-> WARNING: cannot read " + name + ": " + openError.message());
    return true;
  }
  if (openError) {
    console.urgentLine(std::string("Error occured: ") + fs::FileSystemError("read", openError, {file.path}).what());
    return false;
  }
  console.part("-> reading boards from " + name);
  const BoardFileReading reading = readBoardFile(input, [&](float value) {
    ++counters.boardValues;
    statistics.addBoardValue(value);
    if (statistics.boardCount % 10 == 0) console.part(".");
  });
  console.line(" [" + std::to_string(reading.values.valuesAccepted) + "]");
  if (reading.readError) {
    console.urgentLine(std::string("Error occured: ") +
                       fs::FileSystemError("read", reading.readError, {file.path}).what());
    return false;
  }
  if (reading.values.end == ReadEnd::unreadableValue) {
    console.line("-> WARNING: " + name + ": stopped at a value that cannot be read; the rest of the file was skipped");
  }
  return true;
}

}  // namespace

SummaryRebuild beginSummaryRebuild(const McFileId& summary, MergeDirectoryIndex& mergeDirectory,
                                   RunCounters& counters) {
  SummaryRebuild rebuild(summary);
  Console& console = rebuild.lines;
  console.line();
  console.line("-> rebuilding " + summary.describe() + " (" + fs::narrow(summary.path) + ")");
  try {
    BoardStatistics statistics;
    for (const McFileId& file : mergeDirectory.filesOfRun({summary.kiln, summary.run})) {
      if (file.package == summary.package) continue;
      console.line("-> found " + file.describe() + " (" + fs::narrow(file.path.filename()) + ")");
      ++counters.dataFilesProcessed;
      if (!readDataFile(file, statistics, console, counters)) {
        console.line("-> keeping " + fs::narrow(summary.path) + " as it was; it stays pending for the next run");
        ++counters.summariesKeptStale;
        return rebuild;
      }
    }
    const float average = statistics.average();
    const float standardDeviation = statistics.standardDeviation();
    auto file = std::make_unique<fs::TemporaryFile>();
    fs::writeUnfinished(summary.path, formatSummaryLine(statistics, average, standardDeviation), *file);
    rebuild.file = std::move(file);
    rebuild.totalsLine = "-> boards=" + std::to_string(statistics.boardCount) + ", avg=" + consoleFloat(average) +
                         ", sd=" + consoleFloat(standardDeviation);
  } catch (...) {
    rebuild.endsTheRun = std::current_exception();
  }
  return rebuild;
}

bool completeSummaryRebuild(SummaryRebuild& rebuild, Console& console) {
  rebuild.lines.release(console);
  if (rebuild.endsTheRun) std::rethrow_exception(rebuild.endsTheRun);
  if (!rebuild.file) return false;
  // The summary holds either its old line or the whole new one, never a part.
  if (const std::error_code error = rebuild.file->putInPlace(fs::TemporaryFile::Replace::yes))
    throw fs::FileSystemError("rename", error, {rebuild.summary.path});
  rebuild.file.reset();
  console.line(rebuild.totalsLine);
  return true;
}

}  // namespace mcmerge
