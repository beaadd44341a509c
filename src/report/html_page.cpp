/*
 * Builds the moisture report as one HTML page in a single string: inline style, shared hatches,
 * header, then a section per kiln with its trend and its table of runs. htmlReportPage cuts the
 * rows into stretches of equal kiln numbers, so the rows of a kiln must stand next to each other.
 * The helpers append to the same string and close the tags they open, so the order of the calls is
 * the order of the page. Names, problems and other free text are escaped where they are appended;
 * the small cell helpers take finished markup.
 */
#include "report/html_page.h"

#include <span>

#include "report/decimal_text.h"
#include "report/html_text.h"
#include "report/kiln_trend_chart.h"
#include "report/run_histogram_chart.h"

namespace mcmerge {
namespace {

// Colour sets the wet bins apart on screen; the hatch and the outline keep them
// apart on a black-and-white printout. Phones get one run per block, the
// histogram under the figures, instead of a table wider than the screen.
constexpr const char* pageStyle = R"css(
:root { color-scheme: light; --ink: #1f2933; --muted: #52606d; --rule: #d9e2ec; --accent: #243b53;
  --dry: #627d98; --wet-line: #8a2c0d; --dry-mark: #1c4f8a; --wet-row: #fbeee6; --dry-row: #e6eef8; --band: #bcccdc; --surface: #ffffff; --ground: #f0f4f8; }
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body { margin: 0; background: var(--ground); color: var(--ink); font-size: 16px; line-height: 1.45;
  font-family: system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", "DejaVu Sans", Arial, sans-serif; }
.page-defs { position: absolute; width: 0; height: 0; overflow: hidden; }
.report-header, main { max-width: 1120px; margin: 0 auto; padding: 0 20px; }
.report-header { padding-top: 28px; }
h1 { margin: 0; font-size: 1.6rem; line-height: 1.2; color: var(--accent); }
.subject { margin: 4px 0 16px; color: var(--muted); font-family: ui-monospace, "DejaVu Sans Mono", monospace;
  font-size: .95rem; overflow-wrap: anywhere; }
.facts { display: flex; flex-wrap: wrap; gap: 10px 32px; margin: 0 0 14px; }
.facts dt { font-size: .75rem; letter-spacing: .05em; text-transform: uppercase; color: var(--muted); }
.facts dd { margin: 0; font-weight: 600; }
.legend { display: flex; flex-wrap: wrap; gap: 6px 22px; margin: 0; padding: 0; list-style: none;
  font-size: .85rem; color: var(--muted); }
.legend svg { display: inline-block; width: 26px; height: 14px; margin-right: 6px; vertical-align: -2px; }
.kiln { margin: 20px 0; padding: 18px 20px 10px; background: var(--surface); border: 1px solid var(--rule);
  border-radius: 8px; }
h2 { margin: 0; font-size: 1.3rem; color: var(--accent); }
.kiln-facts { margin: 0 0 12px; font-size: .9rem; color: var(--muted); }
figure { margin: 0 0 16px; }
figcaption { font-size: .85rem; color: var(--muted); }
svg { display: block; }
.kiln-trend { width: 100%; max-width: 920px; height: auto; }
.table-box { overflow-x: auto; margin-bottom: 10px; }
.runs { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; }
.runs th, .runs td { padding: 8px 10px; border-bottom: 1px solid var(--rule); text-align: left; vertical-align: middle; }
.runs thead th { font-size: .75rem; letter-spacing: .05em; text-transform: uppercase; color: var(--muted);
  font-weight: 600; border-bottom: 2px solid var(--rule); white-space: nowrap; }
.runs .num { text-align: right; white-space: nowrap; }
.runs tbody th { font-weight: 600; white-space: nowrap; }
.runs .file { display: block; font-weight: 400; font-size: .8rem; color: var(--muted);
  font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
.runs td.histogram { width: 46%; min-width: 220px; }
.run-histogram { width: 100%; max-width: 340px; height: auto; }
.mark { display: inline-block; margin-left: 8px; padding: 0 5px; border: 1.5px solid; border-radius: 4px;
  font-size: .75rem; font-weight: 700; letter-spacing: .06em; line-height: 1.35; vertical-align: 1px; }
.mark.wet { color: #fff; background: var(--wet-line); border-color: var(--wet-line); }
.mark.dry { color: var(--dry-mark); background: var(--surface); border-color: var(--dry-mark); }
.runs tr.wet > * { background: var(--wet-row); }
.runs tr.dry > * { background: var(--dry-row); }
.runs tr.wet > th { box-shadow: inset 4px 0 0 var(--wet-line); }
.runs tr.dry > th { box-shadow: inset 4px 0 0 var(--dry-mark); }
.runs .problem { color: var(--wet-line); }
.runs tr.package > * { padding-top: 4px; padding-bottom: 4px; font-size: .9rem; }
.runs tr.package > th { padding-left: 30px; font-weight: 400; }
.runs tr.package.wet > * { font-weight: 700; border-top: 2px solid var(--wet-line); border-bottom: 2px solid var(--wet-line); }
.runs tr.package.wet > th { box-shadow: inset 4px 0 0 var(--wet-line); }
.runs tr.package.wet > th::before { content: "\25B6\FE0E "; }
.raised { display: block; font-size: .8rem; color: var(--muted); font-weight: 400; }
.runs .problem strong { font-weight: 600; }
.empty { color: var(--muted); }
.bar.dry { fill: var(--dry); }
.bar.wet, .legend .wet { fill: url(#wet-hatch); stroke: var(--wet-line); stroke-width: 1; }
.legend .dry { fill: var(--dry); }
.spread, .band { fill: var(--band); fill-opacity: .6; }
.run-histogram .average, .legend .average { stroke: var(--ink); stroke-width: 2; }
.wet-limit { stroke: var(--wet-line); stroke-width: 1.5; stroke-dasharray: 5 3; }
.dry-limit { stroke: var(--dry-mark); stroke-width: 1.5; stroke-dasharray: 1.5 3; }
.gap { fill: url(#gap-hatch); }
.axis, .tick { stroke: #7b8794; stroke-width: 1; }
.grid { stroke: #e4e7eb; stroke-width: 1; }
.tick-label, .x-label { text-anchor: middle; }
.y-label, .x-title, .wet-limit-label, .dry-limit-label { text-anchor: end; }
.y-label { dominant-baseline: middle; }
.x-label, .x-title { dominant-baseline: hanging; }
.tick-label, .unit-label { font-size: 10px; fill: var(--muted); }
.y-label, .x-label, .x-title { font-size: 13px; fill: var(--muted); }
.wet-limit-label { font-size: 13px; fill: var(--wet-line); }
.dry-limit-label { font-size: 13px; fill: var(--dry-mark); }
.below { dominant-baseline: hanging; }
.kiln-trend .average { fill: none; stroke: var(--accent); stroke-width: 2.5; stroke-linejoin: round; }
.kiln-trend .point { fill: var(--surface); stroke: var(--accent); stroke-width: 2; }
.kiln-trend .point.wet { fill: var(--wet-line); stroke: var(--wet-line); }
.kiln-trend .point.dry { fill: var(--dry-mark); stroke: var(--dry-mark); }
@media (max-width: 640px) {
  body { font-size: 15px; }
  .report-header, main { padding: 0 12px; }
  .report-header { padding-top: 18px; }
  .kiln { padding: 14px 12px 6px; }
  .runs, .runs tbody { display: block; }
  .runs thead { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); }
  .runs tr { display: grid; grid-template-columns: repeat(4, auto); gap: 2px 12px; padding: 10px 0;
    border-bottom: 1px solid var(--rule); }
  .runs th, .runs td { padding: 0; border: 0; }
  .runs tbody th, .runs td.histogram, .runs td.problem { grid-column: 1 / -1; }
  .runs td.num { text-align: left; }
  .runs td.num::before { content: attr(data-label); display: block; font-size: .75rem; letter-spacing: .04em;
    text-transform: uppercase; color: var(--muted); }
  .runs td.histogram { width: auto; min-width: 0; padding-top: 6px; }
  .runs tbody th .file { display: inline; margin-left: 8px; }
  /* The accent bar of a marked row stands left of its words, not over them. */
  .runs tr.wet, .runs tr.dry { padding-left: 12px; }
  .runs tr.wet { box-shadow: inset 4px 0 0 var(--wet-line); background: var(--wet-row); }
  .runs tr.dry { box-shadow: inset 4px 0 0 var(--dry-mark); background: var(--dry-row); }
  .runs tr.wet > th, .runs tr.dry > th { box-shadow: none; }
  .runs tr.package { margin-left: 18px; }
  /* The trend is drawn for a wide screen; its words must not shrink with it. */
  .kiln-trend .y-label, .kiln-trend .x-label, .kiln-trend .x-title, .kiln-trend .wet-limit-label,
  .kiln-trend .dry-limit-label { font-size: 27px; }
  .kiln-trend .minor { display: none; }
  .kiln-trend .average { stroke-width: 5; }
  .kiln-trend .point { r: 7px; stroke-width: 3.5; }
  .kiln-trend .wet-limit, .kiln-trend .dry-limit { stroke-width: 2.5; }
}
@media print {
  @page { margin: 14mm 12mm; }
  body { background: #fff; font-size: 10pt; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  .report-header, main { max-width: none; padding: 0; }
  .kiln { margin: 0; padding: 12pt 0 0; border: 0; border-radius: 0; break-before: page; }
  .kiln:first-of-type { break-before: auto; }
  h2, .kiln-facts { break-after: avoid; }
  figure, svg, tr { break-inside: avoid; }
  thead { display: table-header-group; }
  .table-box { overflow: visible; }
  .runs th, .runs td { padding: 4pt 6pt; }
  .run-histogram { max-width: 230pt; }
  .kiln-trend { max-width: none; }
}
)css";

// The hatches the wet bars and the trends' gaps share, defined once so that no id repeats.
constexpr const char* sharedDefinitions =
    "<svg class=\"page-defs\" aria-hidden=\"true\" focusable=\"false\"><defs>"
    "<pattern id=\"wet-hatch\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(45)\"><rect width=\"4\" height=\"4\" fill=\"#f0a97a\"/>"
    "<rect width=\"1.6\" height=\"4\" fill=\"#8a2c0d\"/></pattern>"
    "<pattern id=\"gap-hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(-45)\"><rect width=\"6\" height=\"6\" fill=\"#f5f7fa\"/>"
    "<rect width=\"1.5\" height=\"6\" fill=\"#9aa5b1\"/></pattern></defs></svg>\n";

// Each sample is 26 by 14 units, the pixel size the style gives it, so one unit is one pixel. The
// wet sample is inset by half a unit because its outline, one unit wide, is drawn half outside:
// 4.5 to 21.5 becomes 4 to 22, the same extent as the plain sample. The class "dry" here means a
// bar below the wet limit, not an over-dried run.
constexpr const char* legend =
    "<ul class=\"legend\">"
    "<li><svg viewBox=\"0 0 26 14\" aria-hidden=\"true\"><rect class=\"dry\" x=\"4\" y=\"1\" width=\"18\" "
    "height=\"12\"/></svg>Boards below the wet limit</li>"
    "<li><svg viewBox=\"0 0 26 14\" aria-hidden=\"true\"><rect class=\"wet\" x=\"4.5\" y=\"1.5\" width=\"17\" "
    "height=\"11\"/></svg>Wet boards, at or above the limit</li>"
    "<li><svg viewBox=\"0 0 26 14\" aria-hidden=\"true\"><rect class=\"spread\" x=\"1\" y=\"0\" width=\"24\" "
    "height=\"14\"/><line class=\"average\" x1=\"13\" y1=\"0\" x2=\"13\" y2=\"14\"/></svg>"
    "Average, and one standard deviation either side</li>"
    "</ul>\n";

// The one wording of a limit for the header, the column heading and the cell labels, so that they
// agree: 18 gives "18 %". The dry limit is worded here too. The result holds only digits, a space
// and a percent sign, so callers append it without escaping.
std::string wetLimitText(unsigned wetLimit) {
  std::string text = std::to_string(wetLimit);
  text += " %";
  return text;
}

// Finds the stretch of rows that share the kiln of the row at `first`. With kilns 1, 1, 2 a call
// with 0 gives two rows and a call with 2 gives one. For a `first` inside the vector the result
// has at least one row, which the page's loop needs to move on and appendKiln needs for its
// heading.
std::span<const KilnRunRow> runsOfKiln(const std::vector<KilnRunRow>& rows, std::size_t first) {
  std::size_t end = first;
  while (end < rows.size() && rows[end].kiln == rows[first].kiln) ++end;
  // A view into the caller's vector, not a copy: the rows must stay alive and unchanged while it
  // is in use.
  return std::span<const KilnRunRow>(rows).subspan(first, end - first);
}

// Appends one term and its value to the open list of facts. Both go in as markup, so a caller
// escapes free text first; numbers and limit texts need none.
void appendFact(std::string& page, const char* name, const std::string& value) {
  page += "<div><dt>";
  page += name;
  page += "</dt><dd>";
  page += value;
  page += "</dd></div>";
}

// Writes the title, the facts of the whole report and the legend. The counts are taken from the
// rows before any markup is written, and facts that do not apply (no dry limit, no unreadable
// summary) are left out rather than shown as empty or zero.
void appendHeader(std::string& page, const std::vector<KilnRunRow>& rows, const ReportFacts& facts) {
  const RunLimits& limits = facts.limits;
  std::size_t kilns = 0;
  std::size_t unreadable = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A kiln counts where its number differs from the row before: 1, 1, 2, 2, 2 counts two. This
    // relies on the same grouping as runsOfKiln, so the figure equals the number of sections on
    // the page.
    if (i == 0 || rows[i].kiln != rows[i - 1].kiln) ++kilns;
    if (!rows[i].summary) ++unreadable;
  }
  page += "<header class=\"report-header\">\n<h1>Kiln moisture report</h1>\n<p class=\"subject\">";
  page += escapedHtml(facts.subject);
  page += "</p>\n<dl class=\"facts\">";
  appendFact(page, "Report time", escapedHtml(facts.reportTime));
  std::string wetLimit = wetLimitText(limits.wet);
  wetLimit += " and above";
  appendFact(page, "Wet", wetLimit);
  // The dry limit is optional, and without one the header does not mention over-drying at all.
  if (limits.dry) appendFact(page, "Over-dried", "below " + wetLimitText(*limits.dry));
  appendFact(page, "Kilns", std::to_string(kilns));
  appendFact(page, "Runs", std::to_string(rows.size()));
  if (unreadable > 0) appendFact(page, "Unreadable summaries", std::to_string(unreadable));
  appendFact(page, "Made by", escapedHtml(facts.toolVersion));
  page += "</dl>\n";
  page += legend;
  page += "</header>\n";
}

// Appends one figure with its heading repeated in data-label. On a narrow screen the style hides
// the table's head and shows this attribute above the figure instead, so a label should say the
// same as the column's heading. Label and value go in as markup: the label may hold an entity such
// as &ge; but no double quote, which would end the attribute.
void appendNumberCell(std::string& page, const char* cssClass, const std::string& label, const std::string& value) {
  page += "<td class=\"num ";
  page += cssClass;
  page += "\" data-label=\"";
  page += label;
  page += "\">";
  page += value;
  page += "</td>";
}

// The figures a run and a package alike show, each in its labelled cell.
void appendFigureCells(std::string& page, const SummaryRecord& figures, unsigned wetLimit) {
  // These four cells fill the columns after the row's heading up to the last one. On a narrow
  // screen a row is a grid of four columns, so they share one line. Another figure here would also
  // need a column in the table's head, a wider colspan in the problem rows and a fifth grid
  // column.
  appendNumberCell(page, "boards", "Boards", std::to_string(figures.boardCount));
  std::string average = decimalText(figures.average, 2);
  average += " %";
  appendNumberCell(page, "average", "Average", average);
  appendNumberCell(page, "deviation", "Std. dev.", decimalText(figures.standardDeviation, 2));
  // The share is a fraction and is shown in percent with one decimal: 0.125 becomes "12.5 %".
  std::string share = decimalText(100.0 * wetShare(figures, wetLimit), 1);
  share += " %";
  // Already written as an entity, so it must not be escaped again; it matches the heading that
  // appendKiln writes.
  std::string shareLabel = "Wet &ge; ";
  shareLabel += wetLimitText(wetLimit);
  appendNumberCell(page, "wet-share", shareLabel, share);
}

// Writes the row of one run: its heading with marks and file name, then either the four figures
// and the histogram or, without a summary, one cell that tells the problem. Both forms fill the
// same six columns.
void appendRunRow(std::string& page, const KilnRunRow& row, const RunLimits& limits) {
  const unsigned wetLimit = limits.wet;
  // Marks are worked out only from a summary that was read; marksOf needs the record, which is
  // absent for an unreadable one.
  const RunMarks marks = row.summary ? marksOf(*row.summary, limits) : RunMarks{};
  // The words serve as the row's CSS classes, so they have to stay the "wet" and "dry" that the
  // style's row rules select.
  const std::string markClasses = markWords(marks);
  page += "<tr";
  if (!row.summary) page += " class=\"unreadable\"";
  if (!markClasses.empty()) {
    page += " class=\"";
    page += markClasses;
    page += '"';
  }
  // Kiln and run as plain numbers. The page's style does not use these attributes; they let a row
  // be found without taking its visible text apart.
  page += " data-kiln=\"";
  page += std::to_string(row.kiln);
  page += "\" data-run=\"";
  page += std::to_string(row.run);
  page += "\"><th scope=\"row\">";
  page += std::to_string(row.run);
  // In words as well as in colour, so that the marks survive a black-and-white printout.
  if (marks.wet) page += "<span class=\"mark wet\">WET</span>";
  if (marks.dry) page += "<span class=\"mark dry\">DRY</span>";
  page += "<span class=\"file\">";
  page += escapedHtml(row.summaryName);
  page += "</span></th>";
  // The problem spans the five columns after the heading, four figures and the histogram.
  // Returning here also keeps the code below from dereferencing a summary that is not there.
  if (!row.summary) {
    page += "<td class=\"problem\" colspan=\"5\"><strong>Summary not readable:</strong> ";
    page += escapedHtml(row.problem);
    page += "</td></tr>\n";
    return;
  }
  appendFigureCells(page, *row.summary, wetLimit);
  page += "<td class=\"histogram\">";
  page += runHistogramSvg(row, wetLimit);
  page += "</td></tr>\n";
}

// Pads with zeros on the left to at least three digits: 7 gives "007" and 42 gives "042". Longer
// numbers are kept whole, so 1234 stays "1234"; the size check also keeps the subtraction from
// wrapping below zero.
std::string threeDigits(std::uint64_t number) {
  std::string text = std::to_string(number);
  if (text.size() < 3) text.insert(0, 3 - text.size(), '0');
  return text;
}

// A package under its run's row: its figures and marks as a run's, without a
// chart. A wet one is framed and pointed at as well as tinted and marked in
// words, so that it stands out on a black-and-white printout of a long run.
void appendPackageRow(std::string& page, const PackageRow& package, const RunLimits& limits) {
  // Three cases follow: no figures, where the problem replaces them; figures with a problem, for a
  // file read in part; and figures alone. The marks come from whatever figures there are, so a
  // package read in part can be marked as well.
  const RunMarks marks = package.figures ? marksOf(*package.figures, limits) : RunMarks{};
  // The class attribute is left open here and closed only after the marks have been added, each
  // with a leading space, so that a package can carry several classes.
  page += "<tr class=\"package";
  if (marks.wet) page += " wet";
  if (marks.dry) page += " dry";
  if (!package.figures || !package.problem.empty()) page += " unreadable";
  page += "\" data-package=\"";
  // The bare number goes into the attribute, while the heading shows it padded: 7 here, "007"
  // there.
  page += std::to_string(package.package);
  page += "\"><th scope=\"row\">Package ";
  page += threeDigits(package.package);
  if (marks.wet) page += "<span class=\"mark wet\">WET</span>";
  if (marks.dry) page += "<span class=\"mark dry\">DRY</span>";
  page += "<span class=\"file\">";
  page += escapedHtml(package.fileName);
  page += "</span>";
  // Present only for a package that has an earlier number to tell; it is padded like the heading
  // so that the two can be compared.
  if (package.raisedFrom) {
    page += "<span class=\"raised\">raised from ";
    page += threeDigits(*package.raisedFrom);
    page += "</span>";
  }
  page += "</th>";
  // As in a run's row, one cell over the five remaining columns, and no figures after it.
  if (!package.figures) {
    page += "<td class=\"problem\" colspan=\"5\"><strong>Not readable:</strong> ";
    page += escapedHtml(package.problem);
    page += "</td></tr>\n";
    return;
  }
  appendFigureCells(page, *package.figures, limits.wet);
  // Stands in the histogram's column, since a package has no chart. The cell is written even when
  // there is nothing to tell, so that the row keeps its six columns and its tint and frame reach
  // the table's edge.
  page += "<td class=\"problem\">";
  if (!package.problem.empty()) {
    page += "<strong>Read in part:</strong> ";
    page += escapedHtml(package.problem);
  }
  page += "</td></tr>\n";
}

// Called only when the run has a package list. An empty list still gives one row saying so, which
// sets a run without data files apart from a run whose packages were not asked for or not given.
void appendPackageRows(std::string& page, const std::vector<PackageRow>& packages, const RunLimits& limits) {
  for (const PackageRow& package : packages) appendPackageRow(page, package, limits);
  if (packages.empty())
    page += "<tr class=\"package\"><th scope=\"row\">Packages</th><td colspan=\"5\">no data files</td></tr>\n";
}

// Sums up one kiln in a sentence. Only readable summaries add boards, so the count of unreadable
// ones is told beside the total: runs of 100 and 120 boards and one unreadable give "3 runs, 220
// boards, 1 summary not readable".
void appendKilnFacts(std::string& page, std::span<const KilnRunRow> runs) {
  std::uint64_t boards = 0;
  std::size_t unreadable = 0;
  for (const KilnRunRow& row : runs) {
    if (row.summary) boards += row.summary->boardCount;
    else ++unreadable;
  }
  page += "<p class=\"kiln-facts\">";
  page += std::to_string(runs.size());
  page += runs.size() == 1 ? " run, " : " runs, ";
  page += std::to_string(boards);
  page += " boards";
  if (unreadable > 0) {
    page += ", ";
    page += std::to_string(unreadable);
    page += unreadable == 1 ? " summary not readable" : " summaries not readable";
  }
  page += "</p>\n";
}

// Writes the section of one kiln: heading, facts, trend and table. `runs` must not be empty,
// because the kiln's number is taken from its first row, and all its rows must be of that kiln.
void appendKiln(std::string& page, std::span<const KilnRunRow> runs, const RunLimits& limits) {
  const unsigned wetLimit = limits.wet;
  const std::string kiln = std::to_string(runs.front().kiln);
  // The number makes the id unique as long as each kiln has one section, which again rests on the
  // rows being grouped by kiln.
  page += "<section class=\"kiln\" id=\"kiln-";
  page += kiln;
  page += "\" data-kiln=\"";
  page += kiln;
  page += "\">\n<h2>Kiln ";
  page += kiln;
  page += "</h2>\n";
  appendKilnFacts(page, runs);
  // An empty string means there is no trend to draw; the figure is then left out together with its
  // caption, which would otherwise describe a missing chart.
  const std::string trend = kilnTrendSvg(runs, limits);
  if (!trend.empty()) {
    page += "<figure class=\"trend\">";
    page += trend;
    page += "<figcaption>Average moisture per run, with a band of one standard deviation either side; the dashed "
            "line is the wet limit";
    // The caption names the dotted line only when a dry limit is set.
    if (limits.dry) page += ", the dotted one the dry limit";
    page += ". A filled point marks a wet or over-dried run; a hatched column, a run without a readable summary, "
            "where the line breaks.</figcaption></figure>\n";
  }
  // Six columns: the run and five more. The colspans in the run and package rows count on those
  // five, so they change together with this head.
  page += "<div class=\"table-box\"><table class=\"runs\">\n<thead><tr><th scope=\"col\">Run</th>"
          "<th scope=\"col\" class=\"num\">Boards</th><th scope=\"col\" class=\"num\">Average</th>"
          "<th scope=\"col\" class=\"num\">Std. dev.</th><th scope=\"col\" class=\"num\">Wet &ge; ";
  page += wetLimitText(wetLimit);
  page += "</th><th scope=\"col\">Moisture histogram</th></tr></thead>\n<tbody>\n";
  for (const KilnRunRow& row : runs) {
    appendRunRow(page, row, limits);
    // The packages follow directly under their run, in the order given. An absent list adds
    // nothing, not even the row that an empty list gets.
    if (row.packages) appendPackageRows(page, *row.packages, limits);
  }
  page += "</tbody></table></div>\n</section>\n";
}

}  // namespace

// Puts the page together from top to bottom and returns it as a string; writing it anywhere is
// left to the caller.
std::string htmlReportPage(const std::vector<KilnRunRow>& rows, const ReportFacts& facts) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Kiln moisture report: ";
  // The subject is free text and appears twice, here and in the header, escaped each time.
  page += escapedHtml(facts.subject);
  page += "</title>\n<style>";
  // Appended as it stands: the style is a constant of this program, and escaping would spoil its
  // selectors, such as "tr.wet > th".
  page += pageStyle;
  page += "</style>\n</head>\n<body>\n";
  // The style fills wet bars and gaps by the ids of these patterns, so they must be on the page
  // exactly once; a chart does not bring its own.
  page += sharedDefinitions;
  appendHeader(page, rows, facts);
  page += "<main>\n";
  // Without rows the loop below does not run, and this line stands in its place under a header
  // that counts zero kilns and runs.
  if (rows.empty()) page += "<p class=\"empty\">No kiln run summaries found.</p>\n";
  // The step is in the body: each pass moves on by the length of the stretch it wrote. With kilns
  // 1, 1, 2 `first` goes 0, 2, 3 and the loop ends, every row having been written once.
  for (std::size_t first = 0; first < rows.size();) {
    const std::span<const KilnRunRow> runs = runsOfKiln(rows, first);
    appendKiln(page, runs, facts.limits);
    first += runs.size();
  }
  page += "</main>\n</body>\n</html>\n";
  return page;
}

}  // namespace mcmerge
