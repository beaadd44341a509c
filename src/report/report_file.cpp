/*
 * Builds the text of a CSV or HTML report and, as a separate step, replaces a file with it.
 * writeReportFile does not itself ask liesInMergeDirectory, so a caller has to do that first.
 */
#include "report/report_file.h"

#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "report/html_page.h"
#include "report/report_csv.h"

namespace mcmerge {

std::string reportFileText(ReportFormat format, const std::vector<KilnRunRow>& rows, const ReportFacts& facts) {
  switch (format) {
    case ReportFormat::csv:
      return formatReportCsv(rows, facts.limits, facts.csvSeparator);
    case ReportFormat::html:
      return htmlReportPage(rows, facts);
  }
  // Only a value outside the enumerators gets here.
  return {};
}

bool liesInMergeDirectory(const ReportFile& file, const std::filesystem::path& mergeDirectory) {
  return fs::standsIn(fs::fromNarrow(file.path), mergeDirectory);
}

void writeReportFile(const ReportFile& file, const std::string& text) { fs::replaceFile(fs::fromNarrow(file.path), text); }

}  // namespace mcmerge
