#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "data/board_statistics.h"
#include "data/mc_file_id.h"
#include "merge/console.h"
#include "merge/run_counters.h"

namespace mcmerge {

/// A data file the system could not read, at its opening or part way through.
struct UnreadableDataFile {
  McFileId file;
  std::error_code error;
};

/// Reads the data files of `summary`'s kiln run, `files` in ascending name
/// order as MergeDirectoryIndex gives them, the summary's own file passed
/// over, and adds their board values to `statistics` in that order. Prints
/// what it reads on `console` ("-> found", "-> reading boards from", a dot
/// every tenth value of the run, the count) and counts the files and values in
/// `counters`. A value that cannot be read is reported and the rest of its
/// file skipped; a directory or a FIFO under a data file name is passed over
/// with a warning. A file the system cannot read is reported as an error line
/// and ends the reading: it is returned, and no summary may be made of what was
/// read. The rebuild and the report's verification both read through this,
/// so that what the report checks is what a rebuild would write.
std::optional<UnreadableDataFile> readKilnRunData(const McFileId& summary, const std::vector<McFileId>& files,
                                                  BoardStatistics& statistics, Console& console,
                                                  RunCounters& counters);

/// The summary a kiln run's data gives: its line and the two figures the
/// line states in single precision, as the rebuild prints them.
struct ExpectedSummary {
  float average = 0.0f;
  float standardDeviation = 0.0f;
  std::string line;
};

ExpectedSummary expectedSummary(const BoardStatistics& statistics);

}  // namespace mcmerge
