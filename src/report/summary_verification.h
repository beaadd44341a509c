#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/kiln_run_reading.h"
#include "core/merge_directory_index.h"
#include "core/reading_counters.h"
#include "report/summary_file.h"

namespace mcmerge {

/// How a kiln run's summary compares with what its data files give.
enum class Agreement {
  agrees,      // byte for byte what a rebuild would write
  differs,     // readable, but not what a rebuild would write
  missing,     // data files without a summary
  unreadable,  // a summary or data file that cannot be read, or a summary that does not parse
};

struct SummaryVerdict {
  Agreement agreement = Agreement::agrees;
  /// One line that names the summary and says how it disagrees; empty when it agrees.
  std::string line;
};

/// Reads the data files of `kilnRun` from `mergeDirectory` as a rebuild reads
/// them, through the rebuild's own code, and compares the summary line they
/// give with `summary`, the bytes of the run's summary file, or nothing when
/// the run has none, reading through `reader`. Counts the files and values
/// read in `counters`. Reads and writes nothing else. Raises the listing's
/// FileSystemError.
SummaryVerdict verifySummary(const KilnRunId& kilnRun, const SummaryFileText* summary,
                             MergeDirectoryIndex& mergeDirectory, KilnRunReader& reader, ReadingCounters& counters);

/// The closing line of a verification: how many summaries were checked
/// against how many data files, and how many agree, differ, are missing or
/// cannot be read.
std::string verificationCountLine(const std::vector<Agreement>& agreements, const ReadingCounters& counters);

}  // namespace mcmerge
