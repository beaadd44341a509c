#include "report/report_csv.h"

#include <cstddef>

#include "data/summary_record_text.h"
#include "fs/path_text.h"
#include "report/decimal_text.h"
#include "report/wet_share.h"

namespace mcmerge {
namespace {

constexpr const char* recordEnd = "\r\n";

std::vector<std::string> headerFields() {
  std::vector<std::string> fields = {"kiln",        "run",        "summary",    "boards",     "average %",
                                     "standard deviation %", "wet limit %", "wet boards", "wet share %"};
  // The bins under the names the summary's own fields have.
  for (std::size_t bin = 0; bin < MoistureHistogram().size(); ++bin) fields.push_back(summaryFieldName(1 + bin));
  for (const char* field : {"sum", "sum of squares", "problem"}) fields.emplace_back(field);
  return fields;
}

void appendRecord(std::string& csv, const std::vector<std::string>& fields) {
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (index > 0) csv += ',';
    csv += csvField(fields[index]);
  }
  csv += recordEnd;
}

}  // namespace

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::string formatReportCsv(const std::vector<KilnRunRow>& rows, unsigned wetLimit) {
  const std::vector<std::string> header = headerFields();
  std::string csv;
  appendRecord(csv, header);
  for (const KilnRunRow& row : rows) {
    std::vector<std::string> fields = {std::to_string(row.kiln), std::to_string(row.run), fs::printable(row.summaryName)};
    if (row.summary) {
      const SummaryRecord& summary = *row.summary;
      fields.push_back(std::to_string(summary.boardCount));
      fields.push_back(decimalText(summary.average, 6));
      fields.push_back(decimalText(summary.standardDeviation, 6));
      fields.push_back(std::to_string(wetLimit));
      fields.push_back(std::to_string(wetBoards(summary, wetLimit)));
      fields.push_back(decimalText(100.0 * wetShare(summary, wetLimit), 2));
      for (const std::uint64_t count : summary.histogram) fields.push_back(std::to_string(count));
      fields.push_back(decimalText(summary.sum, 6));
      fields.push_back(decimalText(summary.sumOfSquares, 6));
    }
    fields.resize(header.size() - 1);
    // A problem's words may quote what a file holds: shown escaped, as in the log.
    fields.push_back(fs::printable(row.problem));
    appendRecord(csv, fields);
  }
  return csv;
}

}  // namespace mcmerge
