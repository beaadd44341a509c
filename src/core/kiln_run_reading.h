#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/console.h"
#include "core/executor.h"
#include "core/reading_counters.h"
#include "data/board_statistics.h"
#include "data/data_file_name.h"
#include "core/planned_changes.h"

namespace mcmerge {

/// A data file the system could not read, at its opening or part way through.
struct UnreadableDataFile {
  std::filesystem::path path;
  std::error_code error;
};

/// Reads the data files of kiln runs. The rebuild and the report's
/// verification both read through this, so that what the report checks is
/// what a rebuild would write.
///
/// A job on the executor reads a run's files one after the other while the
/// caller's thread reports each file read, and reads the next ones itself whenever the
/// file it is to report is not read yet: opening and reading small files is
/// mostly the system's work, which two cores share. What is reported and
/// counted, and in which order, is the same as if one thread read them one
/// after the other; a file after one that cannot be read may be read for
/// nothing, which no one sees.
class KilnRunReader {
 public:
  /// In a dry run (`plan` set), a file the plan would put in place is read
  /// where its bytes are now.
  explicit KilnRunReader(Executor& executor, const PlannedChanges* plan = nullptr)
      : executor_(executor), plan_(plan) {}

  /// Reads the data files of one kiln run in `directory`, `files` in ascending
  /// name order as MergeDirectoryIndex gives them, the summary's own file passed
  /// over, and adds their board values to `statistics` in that order. Prints
  /// what it reads on `console` ("-> found", "-> reading boards from", a dot
  /// every tenth value of the run, the count) and counts the files and values
  /// in `counters`. A value that cannot be read is reported and the rest of its
  /// file skipped; a directory or a FIFO under a data file name is passed over
  /// with a warning. A file the system cannot read is reported as an error line
  /// and ends the reading: it is returned, and no summary may be made of what
  /// was read.
  std::optional<UnreadableDataFile> read(const std::filesystem::path& directory, const std::vector<DataFileName>& files,
                                         BoardStatistics& statistics, Console& console, ReadingCounters& counters);

 private:
  Executor& executor_;
  const PlannedChanges* plan_;
};

/// The summary a kiln run's data gives: its line and the two figures the
/// line states in single precision, as the rebuild prints them.
struct ExpectedSummary {
  float average = 0.0f;
  float standardDeviation = 0.0f;
  std::string line;
};

ExpectedSummary expectedSummary(const BoardStatistics& statistics);

}  // namespace mcmerge
