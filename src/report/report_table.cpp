/*
 * Lays out the console table in two passes, because a column's width is known only once every line
 * exists. First each run, and each package listed under it, becomes a TableLine of cells and a
 * tail; then the widths are taken over the header and all cells, and the lines are padded and
 * joined. Runs and packages share appendFigures, so their figures and marks cannot drift apart.
 * The legend comes last and depends on what the table holds and on the limits.
 */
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

// Pads with zeros to at least three digits and never cuts: 7 gives "007", 1234 stays "1234".
std::string threeDigits(std::uint64_t run) {
  std::string text = std::to_string(run);
  if (text.size() < 3) text.insert(0, 3 - text.size(), '0');
  return text;
}

// The columns a UTF-8 text takes on a terminal: one per character, as every
// character of the table is one column wide.
std::size_t displayWidth(const std::string& text) {
  // Counts every byte but the UTF-8 continuation bytes (binary 10xxxxxx). The sign in "wet ≥24 %"
  // takes three bytes, of which one counts, so the title's 11 bytes are 9 columns.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// `width` must be at least the cell's display width: the subtraction is unsigned and would wrap
// round. The caller ensures it by taking the widest cell first.
void appendRightAligned(std::string& line, const std::string& cell, std::size_t width) {
  line.append(width - displayWidth(cell), ' ');
  line += cell;
}

// One line of the table: its aligned cells (two when it has no figures), and
// what follows them unaligned: the histogram and marks, or a problem.
struct TableLine {
  // Filled from the left, so the index of a cell is also its column in the header; at most as many
  // cells as the header has titles.
  std::vector<std::string> cells;
  // Not measured for the widths, so a long problem text does not stretch the table.
  std::string tail;
};

void appendFigures(TableLine& line, const SummaryRecord& figures, const RunLimits& limits, CharacterSet characters) {
  line.cells.push_back(std::to_string(figures.boardCount));
  line.cells.push_back(decimalText(figures.average, 2));
  line.cells.push_back(decimalText(figures.standardDeviation, 2));
  // The share is a fraction, so 5 wet boards of 40 are 0.125 and show as "12.5".
  line.cells.push_back(decimalText(100.0 * wetShare(figures, limits.wet), 1));
  line.tail = '|';
  line.tail += sparkline(figures.histogram, characters);
  line.tail += '|';
  const RunMarks marks = marksOf(figures, limits);
  if (marks.wet) line.tail += "  WET";
  // Two spaces part the marks from the histogram, one parts them from each other: "  WET", "  DRY"
  // or "  WET DRY".
  if (marks.dry) line.tail += marks.wet ? " DRY" : "  DRY";
}

TableLine runLine(const KilnRunRow& row, const RunLimits& limits, CharacterSet characters) {
  TableLine line;
  line.cells = {std::to_string(row.kiln), threeDigits(row.run)};
  if (row.summary) {
    appendFigures(line, *row.summary, limits, characters);
  } else {
    // With no figure cells the tail starts right after the run number, in place of the boards
    // column.
    line.tail = fs::printable(row.summaryName);
    line.tail += ": ";
    line.tail += fs::printable(row.problem);
  }
  return line;
}

// A package under its run: "pkg" in the kiln's column, its number in the run's.
TableLine packageLine(const PackageRow& package, const RunLimits& limits, CharacterSet characters) {
  TableLine line;
  line.cells = {"pkg", threeDigits(package.package)};
  if (package.figures) {
    appendFigures(line, *package.figures, limits, characters);
    if (package.raisedFrom) {
      line.tail += "  raised from ";
      line.tail += threeDigits(*package.raisedFrom);
    }
    // A package can have figures and a problem at once; the figures stay in their columns and the
    // problem ends the line.
    if (!package.problem.empty()) {
      line.tail += "  ";
      line.tail += fs::printable(package.problem);
    }
  } else {
    line.tail = fs::printable(package.fileName);
    line.tail += ": ";
    line.tail += fs::printable(package.problem);
  }
  return line;
}

// Stands under a run whose packages were asked for but which has none, so that the run does not
// look as if its packages had not been listed.
TableLine noPackagesLine() {
  TableLine line;
  line.cells = {"pkg", "-"};
  line.tail = "no data files";
  return line;
}

}  // namespace

std::vector<std::string> formatReportTable(const std::vector<KilnRunRow>& rows, const RunLimits& limits,
                                           CharacterSet characters) {
  const unsigned wetLimit = limits.wet;
  std::string wetHeader = characters == CharacterSet::utf8 ? "wet \u2265" : "wet >=";
  wetHeader += std::to_string(wetLimit);
  wetHeader += " %";
  const std::vector<std::string> header = {"kiln", "run", "boards", "average %", "std dev %", wetHeader};
  bool anyPackages = false;
  std::vector<TableLine> tableLines;
  for (const KilnRunRow& row : rows) {
    tableLines.push_back(runLine(row, limits, characters));
    // No list at all means packages are not shown for this run; an empty list is a different case
    // and gets its own line below.
    if (!row.packages) continue;
    anyPackages = true;
    for (const PackageRow& package : *row.packages) tableLines.push_back(packageLine(package, limits, characters));
    if (row.packages->empty()) tableLines.push_back(noPackagesLine());
  }
  // Starting from the titles gives every column a width, even when there are no rows and only the
  // header is printed.
  std::vector<std::size_t> widths;
  for (const std::string& title : header) widths.push_back(displayWidth(title));
  for (const TableLine& tableLine : tableLines)
    for (std::size_t column = 0; column < tableLine.cells.size(); ++column)
      widths[column] = std::max(widths[column], displayWidth(tableLine.cells[column]));

  std::vector<std::string> lines;
  std::string headerLine;
  for (std::size_t column = 0; column < header.size(); ++column) {
    appendRightAligned(headerLine, header[column], widths[column]);
    headerLine += columnGap;
  }
  headerLine += "histogram";
  lines.push_back(std::move(headerLine));
  for (const TableLine& tableLine : tableLines) {
    std::string line;
    for (std::size_t column = 0; column < tableLine.cells.size(); ++column) {
      appendRightAligned(line, tableLine.cells[column], widths[column]);
      line += columnGap;
    }
    line += tableLine.tail;
    lines.push_back(std::move(line));
  }
  // The blank line between table and legend.
  lines.emplace_back();
  std::string wetLegend = "wet: boards at ";
  wetLegend += std::to_string(wetLimit);
  wetLegend += " % moisture or above";
  lines.push_back(std::move(wetLegend));
  lines.emplace_back(
      "histogram: below 9 %, each whole percent from 9 % to 23 %, 24 % and above; "
      "heights scaled to the run's largest bin, a space for none");
  // Explained only when a "pkg" line is in the table; a run with an empty list counts too, as it
  // also prints one.
  if (anyPackages) {
    lines.emplace_back(
        "pkg: a data file of the run above, by its package number, read as mcmerge reads it; marked as runs are");
  }
  std::string wetMark = "WET: a run whose average or share of wet boards is ";
  wetMark += std::to_string(wetLimit);
  wetMark += " % or above";
  lines.push_back(std::move(wetMark));
  // Without a dry limit no run can be marked DRY, so the legend leaves the mark out.
  if (limits.dry) {
    std::string dryMark = "DRY: a run whose average is below ";
    dryMark += std::to_string(*limits.dry);
    dryMark += " %";
    lines.push_back(std::move(dryMark));
  }
  return lines;
}

}  // namespace mcmerge
