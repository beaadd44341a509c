#pragma once

#include <string>

#include "report/run_marks.h"

namespace mcmerge {

/// What a report states besides its rows, and how. The caller finds them, so
/// that a report is the same bytes for the same input.
struct ReportFacts {
  /// What the runs are judged by: boards at or above the wet limit count as wet.
  RunLimits limits;
  /// What the report is of, as shown: the merge directory's full path.
  std::string subject;
  /// When the report was made, as shown.
  std::string reportTime;
  /// The program that made the report and its version, as shown.
  std::string toolVersion;
  /// What parts the fields of a CSV file.
  char csvSeparator = ',';
};

}  // namespace mcmerge
