#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report/kiln_run_row.h"
#include "report/report_facts.h"

namespace mcmerge {

/// The forms in which the report can be written to a file.
enum class ReportFormat { csv, html };

/// A file the report is asked to write, and in which form.
struct ReportFile {
  ReportFormat format = ReportFormat::csv;
  std::string path;  // as given, 8-bit text
};

/// The whole content of a file of `format` for `rows`.
std::string reportFileText(ReportFormat format, const std::vector<KilnRunRow>& rows, const ReportFacts& facts);

/// Whether `file` would stand in `mergeDirectory` itself, compared as the
/// system's objects: the report never writes there. Raises a FileSystemError
/// ("status") when the file's directory cannot be looked at, a missing one
/// among them.
bool liesInMergeDirectory(const ReportFile& file, const std::filesystem::path& mergeDirectory);

/// Writes `text` as `file`: under a temporary name beside it, made durable and
/// then renamed over whatever stands there, with ordinary permissions. Raises
/// the FileSystemError of the step that failed, naming the file.
void writeReportFile(const ReportFile& file, const std::string& text);

}  // namespace mcmerge
