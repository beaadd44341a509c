#include "merge/kiln_run_reading.h"

#include <exception>
#include <string>
#include <vector>

#include "data/summary_line.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "merge/board_file_reading.h"

namespace mcmerge {

namespace {

// One data file read whole, apart from the console and the statistics, so
// that it can be read on either thread and still be reported and counted in
// its turn.
struct LoadedFile {
  std::error_code openError;
  std::vector<float> values;
  BoardFileReading reading;
};

LoadedFile loadDataFile(const McFileId& file) {
  LoadedFile loaded;
  fs::InputFile input(file.path);
  loaded.openError = input.openError();
  if (!loaded.openError) loaded.reading = readBoardFile(input, [&](float value) { loaded.values.push_back(value); });
  return loaded;
}

// Reports one loaded data file and adds its values to the statistics. A file
// the system cannot read, at the start or part way through, makes any summary
// written now wrong: its error is returned, and reported. A directory or a FIFO
// under a data file name holds no data and never will; it is passed over with
// a warning.
std::error_code reportDataFile(const McFileId& file, const LoadedFile& loaded,
                               BoardStatistics& statistics, Console& console, RunCounters& counters) {
  const std::string name = fs::narrow(file.path.filename());
  if (loaded.openError == std::errc::is_a_directory || loaded.openError == fs::notARegularFile()) {
    console.line("-> WARNING: cannot read " + name + ": " + loaded.openError.message());
    return {};
  }
  if (loaded.openError) {
    console.urgentLine(std::string("Error occured: ") +
                       fs::FileSystemError("read", loaded.openError, {file.path}).what());
    return loaded.openError;
  }
  console.part("-> reading boards from " + name);
  for (const float value : loaded.values) {
    ++counters.boardValues;
    statistics.addBoardValue(value);
    if (statistics.boardCount % 10 == 0) console.part(".");
  }
  const BoardFileReading& reading = loaded.reading;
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

// Reads every other file on `helper` while this thread reads the rest.
std::vector<LoadedFile> loadDataFiles(const std::vector<const McFileId*>& files, HelperThread& helper) {
  std::vector<LoadedFile> loaded(files.size());
  const auto loadEveryOther = [&](std::size_t first) {
    for (std::size_t index = first; index < files.size(); index += 2) loaded[index] = loadDataFile(*files[index]);
  };
  if (files.size() < 2) {
    loadEveryOther(0);
    return loaded;
  }
  helper.start([&] { loadEveryOther(1); });
  std::exception_ptr failure;
  try {
    loadEveryOther(0);
  } catch (...) {
    failure = std::current_exception();  // raised once the helper no longer uses `loaded`
  }
  helper.wait();
  if (failure) std::rethrow_exception(failure);
  return loaded;
}

}  // namespace

std::optional<UnreadableDataFile> KilnRunReader::read(const McFileId& summary, const std::vector<McFileId>& files,
                                                      BoardStatistics& statistics, Console& console,
                                                      RunCounters& counters) {
  std::vector<const McFileId*> dataFiles;
  for (const McFileId& file : files)
    if (file.package != summary.package) dataFiles.push_back(&file);
  std::vector<LoadedFile> loaded = loadDataFiles(dataFiles, helper_);
  for (std::size_t index = 0; index < dataFiles.size(); ++index) {
    const McFileId& file = *dataFiles[index];
    console.line("-> found " + file.describe() + " (" + fs::narrow(file.path.filename()) + ")");
    ++counters.dataFilesProcessed;
    if (const std::error_code error = reportDataFile(file, loaded[index], statistics, console, counters))
      return UnreadableDataFile{file, error};
    loaded[index] = {};  // its values live on in the statistics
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
