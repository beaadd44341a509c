#include "merge/kiln_run_reading.h"

#include <string>

#include "data/summary_line.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "merge/board_file_reading.h"

namespace mcmerge {
namespace {

// Reads one data file into the statistics. A file the system cannot read, at
// the start or part way through, makes any summary written now wrong: its
// error is returned, and reported. A directory or a FIFO under a data file
// name holds no data and never will; it is passed over with a warning.
std::error_code readDataFile(const McFileId& file, BoardStatistics& statistics, Console& console,
                             RunCounters& counters) {
  const std::string name = fs::narrow(file.path.filename());
  fs::InputFile input(file.path);
  const std::error_code& openError = input.openError();
  if (openError == std::errc::is_a_directory || openError == fs::notARegularFile()) {
    console.line("-> WARNING: cannot read " + name + ": " + openError.message());
    return {};
  }
  if (openError) {
    console.urgentLine(std::string("Error occured: ") + fs::FileSystemError("read", openError, {file.path}).what());
    return openError;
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
    return reading.readError;
  }
  if (reading.values.end == ReadEnd::unreadableValue) {
    console.line("-> WARNING: " + name + ": stopped at a value that cannot be read; the rest of the file was skipped");
  }
  return {};
}

}  // namespace

std::optional<UnreadableDataFile> readKilnRunData(const McFileId& summary, const std::vector<McFileId>& files,
                                                  BoardStatistics& statistics, Console& console,
                                                  RunCounters& counters) {
  for (const McFileId& file : files) {
    if (file.package == summary.package) continue;
    console.line("-> found " + file.describe() + " (" + fs::narrow(file.path.filename()) + ")");
    ++counters.dataFilesProcessed;
    if (const std::error_code error = readDataFile(file, statistics, console, counters))
      return UnreadableDataFile{file, error};
  }
  return std::nullopt;
}

ExpectedSummary expectedSummary(const BoardStatistics& statistics) {
  ExpectedSummary expected;
  expected.average = statistics.average();
  expected.standardDeviation = statistics.standardDeviation();
  expected.line = formatSummaryLine(statistics, expected.average, expected.standardDeviation);
  return expected;
}

}  // namespace mcmerge
