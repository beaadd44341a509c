/*
 * Turns the report's rows into one CSV text: a header record, then one record per kiln run, or one
 * per package where the run has packages. The header sets the layout, and values are matched to it
 * by position alone, so a column added in headerFields needs its value pushed at the same place in
 * formatReportCsv. Fields are handed over as plain text, since appendRecord quotes them through
 * csvField.
 */
#include "report/report_csv.h"

#include <algorithm>
#include <cstddef>

#include "data/summary_record_text.h"
#include "fs/path_text.h"
#include "report/decimal_text.h"
#include "report/wet_share.h"

namespace mcmerge {
namespace {

constexpr const char* recordEnd = "\r\n";

std::vector<std::string> headerFields(bool withPackages) {
  std::vector<std::string> fields = {"kiln",        "run",        "summary",    "boards",     "average %",
                                     "standard deviation %", "wet limit %", "wet boards", "wet share %"};
  // The bins under the names the summary's own fields have.
  for (std::size_t bin = 0; bin < MoistureHistogram().size(); ++bin) fields.push_back(summaryFieldName(1 + bin));
  for (const char* field : {"sum", "sum of squares", "problem", "flag"}) fields.emplace_back(field);
  // The run's columns come first in both forms, so the length of the short header is also the
  // position where the package columns begin.
  if (!withPackages) return fields;
  for (const char* field : {"package", "package file", "raised from", "package boards", "package average %",
                            "package standard deviation %", "package wet boards", "package wet share %",
                            "package problem", "package flag"})
    fields.emplace_back(field);
  return fields;
}

void appendRecord(std::string& csv, const std::vector<std::string>& fields, char separator) {
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (index > 0) csv += separator;
    csv += csvField(fields[index], separator);
  }
  csv += recordEnd;
}

}  // namespace

// The double quote and the point are left out, as are letters, digits and the space: the quote
// encloses fields, and the others occur in ordinary values.
bool isCsvSeparator(char separator) {
  if (separator == '\t') return true;
  return std::string_view("!#$%&'()*+,-/:;<=>?@[\\]^_`{|}~").find(separator) != std::string_view::npos;
}

std::string csvField(std::string_view text, char separator) {
  // The closing null character ends the set for find_first_of and is not itself searched for.
  const char special[] = {separator, '"', '\r', '\n', '\0'};
  if (text.find_first_of(special) == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::string formatReportCsv(const std::vector<KilnRunRow>& rows, const RunLimits& limits, char separator) {
  const unsigned wetLimit = limits.wet;
  // With a semicolon between fields the decimal mark is a comma, so 12.5 at six decimals reads
  // 12,500000; with a comma as separator the point stays and figures need no quoting.
  const char decimalMark = separator == ';' ? ',' : '.';
  const auto figure = [decimalMark](double value, int decimals) {
    std::string text = decimalText(value, decimals);
    std::replace(text.begin(), text.end(), '.', decimalMark);
    return text;
  };
  // A single row with a package list, even an empty one, gives the whole table the package
  // columns, because the records share one header.
  const bool withPackages =
      std::any_of(rows.begin(), rows.end(), [](const KilnRunRow& row) { return row.packages.has_value(); });
  const std::vector<std::string> header = headerFields(withPackages);
  const std::size_t runFieldCount = headerFields(false).size();
  std::string csv;
  appendRecord(csv, header, separator);
  for (const KilnRunRow& row : rows) {
    std::vector<std::string> fields = {std::to_string(row.kiln), std::to_string(row.run), fs::printable(row.summaryName)};
    std::string flag;
    if (row.summary) {
      const SummaryRecord& summary = *row.summary;
      fields.push_back(std::to_string(summary.boardCount));
      fields.push_back(figure(summary.average, 6));
      fields.push_back(figure(summary.standardDeviation, 6));
      fields.push_back(std::to_string(wetLimit));
      fields.push_back(std::to_string(wetBoards(summary, wetLimit)));
      fields.push_back(figure(100.0 * wetShare(summary, wetLimit), 2));
      for (const std::uint64_t count : summary.histogram) fields.push_back(std::to_string(count));
      fields.push_back(figure(summary.sum, 6));
      fields.push_back(figure(summary.sumOfSquares, 6));
      flag = markWords(marksOf(summary, limits));
    }
    // Problem and flag are the last two run columns. A row without a summary has three fields so
    // far and gets blanks up to them; one with a summary already has the full number, as long as
    // its pushes match the header.
    fields.resize(runFieldCount - 2);
    // A problem's words may quote what a file holds: shown escaped, as in the log.
    fields.push_back(fs::printable(row.problem));
    fields.push_back(std::move(flag));
    if (!withPackages || !row.packages || row.packages->empty()) {
      // A run with no packages to list still gets its one record, with the package columns blank.
      fields.resize(header.size());
      appendRecord(csv, fields, separator);
      continue;
    }
    for (const PackageRow& package : *row.packages) {
      // Each package's record repeats the run's fields, so adding up a run column over the records
      // counts that run once per package.
      std::vector<std::string> packageFields = fields;
      packageFields.push_back(std::to_string(package.package));
      packageFields.push_back(fs::printable(package.fileName));
      packageFields.push_back(package.raisedFrom ? std::to_string(*package.raisedFrom) : std::string());
      std::string packageFlag;
      if (package.figures) {
        const SummaryRecord& figures = *package.figures;
        packageFields.push_back(std::to_string(figures.boardCount));
        packageFields.push_back(figure(figures.average, 6));
        packageFields.push_back(figure(figures.standardDeviation, 6));
        packageFields.push_back(std::to_string(wetBoards(figures, wetLimit)));
        packageFields.push_back(figure(100.0 * wetShare(figures, wetLimit), 2));
        packageFlag = markWords(marksOf(figures, limits));
      }
      // The same padding as for the run: a package without figures has blanks from its board count
      // up to its problem.
      packageFields.resize(header.size() - 2);
      packageFields.push_back(fs::printable(package.problem));
      packageFields.push_back(std::move(packageFlag));
      appendRecord(csv, packageFields, separator);
    }
  }
  return csv;
}

}  // namespace mcmerge
