/*
 * Builds the report row of a kiln run for both cases, a summary file that was there and one that
 * was not; both take the row's name from summaryNameOf.
 */
#include "report/kiln_run_rows.h"

#include "data/data_file_name.h"
#include "data/summary_record_text.h"

namespace mcmerge {

std::string summaryNameOf(const KilnRunId& kilnRun) {
  return DataFileName(kilnRun, 0).text();
}

KilnRunRow rowOfSummary(const KilnRunId& kilnRun, const SummaryFileText& summary) {
  KilnRunRow row{kilnRun.kiln, kilnRun.run, summaryNameOf(kilnRun), std::nullopt, summary.problem};
  // Without text the row keeps the problem given with the file; with text, the parser's own
  // problem takes its place below.
  if (!summary.text) return row;
  SummaryRecordReading reading = readSummaryRecord(*summary.text);
  row.summary = reading.record;
  row.problem = std::move(reading.problem);
  return row;
}

KilnRunRow rowWithoutSummary(const KilnRunId& kilnRun, std::size_t dataFiles) {
  std::string problem = "no summary file, although ";
  problem += std::to_string(dataFiles);
  problem += dataFiles == 1 ? " data file is there" : " data files are there";
  return {kilnRun.kiln, kilnRun.run, summaryNameOf(kilnRun), std::nullopt, std::move(problem)};
}

}  // namespace mcmerge
