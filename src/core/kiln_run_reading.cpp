#include "core/kiln_run_reading.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/board_file_reading.h"
#include "data/summary_line.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"

namespace mcmerge {

namespace {

// One data file read whole, apart from the console and the statistics, so
// that it can be read on either thread and still be reported and counted in
// its turn; so is what went wrong beyond the file's own failures.
struct LoadedFile {
  std::error_code openError;
  std::vector<float> values;
  BoardFileReading reading;
  std::exception_ptr failure;
};

LoadedFile loadDataFile(const std::filesystem::path& file, const PlannedChanges* plan) {
  LoadedFile loaded;
  try {
    fs::InputFile input(bytesOf(file, plan));
    loaded.openError = input.openError();
    if (!loaded.openError) loaded.reading = readBoardFile(input, [&](float value) { loaded.values.push_back(value); });
  } catch (...) {
    loaded = {};
    loaded.failure = std::current_exception();
  }
  return loaded;
}

// Reports one loaded data file and adds its values to the statistics. A file
// the system cannot read, at the start or part way through, makes any summary
// written now wrong: its error is returned, and reported. A directory or a FIFO
// under a data file name holds no data and never will; it is passed over with
// a warning.
std::error_code reportDataFile(const DataFileName& file, const std::filesystem::path& path, const LoadedFile& loaded,
                               BoardStatistics& statistics, Console& console, ReadingCounters& counters) {
  const std::string& name = file.text();
  if (loaded.openError == std::errc::is_a_directory || loaded.openError == fs::notARegularFile()) {
    console.line("-> WARNING: cannot read " + name + ": " + loaded.openError.message());
    return {};
  }
  if (loaded.openError) {
    console.urgentLine(errorLine(fs::FileSystemError("read", loaded.openError, {path}).what()));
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
    console.urgentLine(errorLine(fs::FileSystemError("read", reading.readError, {path}).what()));
    return reading.readError;
  }
  if (reading.values.end == ReadEnd::unreadableValue) {
    console.line("-> WARNING: " + name + ": stopped at a value that cannot be read; the rest of the file was skipped");
  }
  return {};
}

// The data files of one kiln run, each loaded by whichever of two threads
// claims it first, in name order: a helper job claims file after file, and so
// does the caller whenever the next file to report is not loaded yet, so that
// the caller reports one file while the helper loads the next ones.
class RunLoading {
 public:
  RunLoading(const std::vector<std::filesystem::path>& files, const PlannedChanges* plan, Executor& executor)
      : files_(files), plan_(plan), loaded_(files.size()), ready_(files.size(), false) {
    helper_ = executor.run([this] {
      while (loadNextUnclaimed()) {
      }
    });
  }

  /// Claims every file not yet claimed and waits for the helper: the files
  /// after one that ends the reading are never reported.
  ~RunLoading() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      claimed_ = files_.size();
    }
    helper_.waitIgnoringFailure();  // it raises nothing: a loading's failures stay with its file
  }

  RunLoading(const RunLoading&) = delete;
  RunLoading& operator=(const RunLoading&) = delete;

  /// File `index` once loaded, loading files meanwhile; ask in name order.
  LoadedFile& file(std::size_t index) {
    while (!isReady(index)) {
      if (loadNextUnclaimed()) continue;
      // Every file is claimed, this one by the helper, which is at it.
      std::unique_lock<std::mutex> lock(mutex_);
      loadedOne_.wait(lock, [&] { return static_cast<bool>(ready_[index]); });
    }
    return loaded_[index];
  }

 private:
  bool isReady(std::size_t index) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ready_[index];
  }

  bool loadNextUnclaimed() {
    std::size_t index = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (claimed_ >= files_.size()) return false;
      index = claimed_++;
    }
    LoadedFile file = loadDataFile(files_[index], plan_);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      loaded_[index] = std::move(file);
      ready_[index] = true;
    }
    loadedOne_.notify_one();
    return true;
  }

  const std::vector<std::filesystem::path>& files_;
  const PlannedChanges* plan_;
  std::mutex mutex_;
  std::condition_variable loadedOne_;
  std::vector<LoadedFile> loaded_;  // a file's entry is the loader's until it is ready
  std::vector<bool> ready_;
  std::size_t claimed_ = 0;
  Executor::Task helper_;  // started last, once everything it uses is ready
};

}  // namespace

std::optional<UnreadableDataFile> KilnRunReader::read(const std::filesystem::path& directory,
                                                      const std::vector<DataFileName>& files,
                                                      BoardStatistics& statistics, Console& console,
                                                      ReadingCounters& counters) {
  std::vector<const DataFileName*> dataFiles;
  std::vector<std::filesystem::path> paths;
  for (const DataFileName& file : files) {
    if (file.isSummary()) continue;
    dataFiles.push_back(&file);
    paths.push_back(directory / file);
  }
  RunLoading loading(paths, plan_, executor_);
  for (std::size_t index = 0; index < dataFiles.size(); ++index) {
    const DataFileName& file = *dataFiles[index];
    LoadedFile& loaded = loading.file(index);
    if (loaded.failure) std::rethrow_exception(loaded.failure);
    console.line("-> found " + file.describe() + " (" + file.text() + ")");
    ++counters.dataFilesProcessed;
    if (const std::error_code error = reportDataFile(file, paths[index], loaded, statistics, console, counters))
      return UnreadableDataFile{paths[index], error};
    loaded = {};  // its values live on in the statistics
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
