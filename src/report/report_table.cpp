#include "report/report_table.h"

#include <algorithm>
#include <cstddef>

#include "fs/path_text.h"
#include "report/decimal_text.h"
#include "report/sparkline.h"
#include "report/wet_share.h"

namespace mcmerge {
namespace {

constexpr const char* columnGap = "  ";

std::string threeDigits(std::uint64_t run) {
  std::string text = std::to_string(run);
  if (text.size() < 3) text.insert(0, 3 - text.size(), '0');
  return text;
}

// The columns a UTF-8 text takes on a terminal: one per character, as every
// character of the table is one column wide.
std::size_t displayWidth(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void appendRightAligned(std::string& line, const std::string& cell, std::size_t width) {
  line.append(width - displayWidth(cell), ' ');
  line += cell;
}

}  // namespace

std::vector<std::string> formatReportTable(const std::vector<KilnRunRow>& rows, const RunLimits& limits,
                                           CharacterSet characters) {
  const unsigned wetLimit = limits.wet;
  std::string wetHeader = characters == CharacterSet::utf8 ? "wet \u2265" : "wet >=";
  wetHeader += std::to_string(wetLimit);
  wetHeader += " %";
  const std::vector<std::string> header = {"kiln", "run", "boards", "average %", "std dev %", wetHeader};
  // The cells of every row, the numeric columns only; a row without figures has two.
  std::vector<std::vector<std::string>> cells;
  std::vector<std::size_t> widths;
  for (const std::string& title : header) widths.push_back(displayWidth(title));
  for (const KilnRunRow& row : rows) {
    std::vector<std::string>& rowCells = cells.emplace_back();
    rowCells.push_back(std::to_string(row.kiln));
    rowCells.push_back(threeDigits(row.run));
    if (row.summary) {
      const SummaryRecord& summary = *row.summary;
      rowCells.push_back(std::to_string(summary.boardCount));
      rowCells.push_back(decimalText(summary.average, 2));
      rowCells.push_back(decimalText(summary.standardDeviation, 2));
      rowCells.push_back(decimalText(100.0 * wetShare(summary, wetLimit), 1));
    }
    for (std::size_t column = 0; column < rowCells.size(); ++column)
      widths[column] = std::max(widths[column], displayWidth(rowCells[column]));
  }

  std::vector<std::string> lines;
  std::string headerLine;
  for (std::size_t column = 0; column < header.size(); ++column) {
    appendRightAligned(headerLine, header[column], widths[column]);
    headerLine += columnGap;
  }
  headerLine += "histogram";
  lines.push_back(std::move(headerLine));
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const KilnRunRow& row = rows[index];
    std::string line;
    for (std::size_t column = 0; column < cells[index].size(); ++column) {
      appendRightAligned(line, cells[index][column], widths[column]);
      line += columnGap;
    }
    if (row.summary) {
      line += '|';
      line += sparkline(row.summary->histogram, characters);
      line += '|';
      const RunMarks marks = marksOf(*row.summary, limits);
      if (marks.wet) line += "  WET";
      if (marks.dry) line += marks.wet ? " DRY" : "  DRY";
    } else {
      line += fs::printable(row.summaryName);
      line += ": ";
      line += fs::printable(row.problem);
    }
    lines.push_back(std::move(line));
  }
  lines.emplace_back();
  std::string wetLegend = "wet: boards at ";
  wetLegend += std::to_string(wetLimit);
  wetLegend += " % moisture or above";
  lines.push_back(std::move(wetLegend));
  lines.emplace_back(
      "histogram: below 9 %, each whole percent from 9 % to 23 %, 24 % and above; "
      "heights scaled to the run's largest bin, a space for none");
  std::string wetMark = "WET: a run whose average or share of wet boards is ";
  wetMark += std::to_string(wetLimit);
  wetMark += " % or above";
  lines.push_back(std::move(wetMark));
  if (limits.dry) {
    std::string dryMark = "DRY: a run whose average is below ";
    dryMark += std::to_string(*limits.dry);
    dryMark += " %";
    lines.push_back(std::move(dryMark));
  }
  return lines;
}

}  // namespace mcmerge
