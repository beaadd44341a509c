#include "report/kiln_trend_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "report/decimal_text.h"
#include "report/html_text.h"
#include "report/svg_elements.h"

namespace mcmerge {
namespace {

// The chart's own units; the page scales it to the width it has.
constexpr double chartWidth = 720;
// Room beside the plot for the percent labels and under it for the run
// numbers, which a phone draws larger.
constexpr double chartHeight = 238;
constexpr double plotLeft = 84;
constexpr double plotRight = 704;
constexpr double plotTop = 22;
constexpr double plotBottom = 192;
constexpr double pointInset = 20;        // keeps the first and last band off the axes
constexpr double singleBandWidth = 28;   // a lone run's band, which has no neighbour to reach to
constexpr double minimumGapWidth = 4;
// A three-digit run number as a phone draws it, and a little air.
constexpr double runLabelSpacing = 56;
// The height of a limit's label as a phone draws it, and a little air.
constexpr double limitLabelRoom = 30;
// No wood holds ten times its dry weight in water: a figure beyond that comes
// from a damaged summary and would flatten every other run's line.
constexpr double highestDrawnPercent = 1000;

struct TrendPoint {
  std::uint64_t run;
  double average;
  double deviation;
  RunMarks marks;
};

bool drawable(const KilnRunRow& row) {
  if (!row.summary || row.summary->boardCount == 0) return false;
  const SummaryRecord& summary = *row.summary;
  const double deviation = std::abs(summary.standardDeviation);
  return summary.average >= 0 && summary.average <= highestDrawnPercent &&
         deviation <= highestDrawnPercent;  // false for not-a-number, too
}

std::vector<TrendPoint> pointsOf(std::span<const KilnRunRow> runs, const RunLimits& limits) {
  std::vector<TrendPoint> points;
  for (const KilnRunRow& row : runs) {
    if (!drawable(row)) continue;
    const SummaryRecord& summary = *row.summary;
    points.push_back({row.run, summary.average, std::abs(summary.standardDeviation), marksOf(summary, limits)});
  }
  return points;
}

// Runs between the kiln's first and last that have no point: each stretch of
// them is drawn as one gap, so that the line never bridges a run nobody can see.
struct TrendGap {
  std::uint64_t first;
  std::uint64_t last;
  std::string tooltip;
};

std::string gapReason(std::span<const KilnRunRow> runs, std::uint64_t run) {
  const auto row = std::find_if(runs.begin(), runs.end(), [run](const KilnRunRow& r) { return r.run == run; });
  if (row == runs.end()) return "no summary";
  return row->summary ? "no figures to draw" : "summary not readable";
}

std::vector<TrendGap> gapsOf(std::span<const KilnRunRow> runs, const std::vector<TrendPoint>& points) {
  std::vector<TrendGap> gaps;
  std::uint64_t run = runs.front().run;
  for (std::size_t next = 0; run <= runs.back().run; ++run) {
    while (next < points.size() && points[next].run < run) ++next;
    if (next < points.size() && points[next].run == run) continue;
    if (!gaps.empty() && gaps.back().last + 1 == run) {
      gaps.back().last = run;
    } else {
      gaps.push_back({run, run, ""});
    }
  }
  // Built in steps: GCC 12 warns wrongly (-Wrestrict) about long chains of + that start with a literal.
  for (TrendGap& gap : gaps) {
    gap.tooltip = gap.first == gap.last ? "Run " : "Runs ";
    gap.tooltip += std::to_string(gap.first);
    if (gap.first != gap.last) {
      gap.tooltip += " to ";
      gap.tooltip += std::to_string(gap.last);
    }
    gap.tooltip += ": ";
    gap.tooltip += gap.first == gap.last ? gapReason(runs, gap.first) : "no figures to draw";
  }
  return gaps;
}

// The percent range of the y axis in whole steps of a round size, wide enough
// for every band and the wet limit.
struct PercentScale {
  double lowest;
  double highest;
  double step;
};

PercentScale scaleFor(const std::vector<TrendPoint>& points, const RunLimits& limits) {
  double low = limits.wet;
  double high = limits.wet;
  if (limits.dry) low = std::min<double>(low, *limits.dry);
  for (const TrendPoint& point : points) {
    low = std::min(low, point.average - point.deviation);
    high = std::max(high, point.average + point.deviation);
  }
  // A round step (1, 2 or 5 times a power of ten) gives at most about six gridlines.
  const double wanted = (high - low) / 6;
  double step = 1;
  if (wanted > 1) {
    const double magnitude = std::pow(10.0, std::floor(std::log10(wanted)));
    for (const double multiple : {1.0, 2.0, 5.0, 10.0}) {
      step = multiple * magnitude;
      if (step >= wanted) break;
    }
  }
  double lowest = std::floor(low / step) * step;
  double highest = std::ceil(high / step) * step;
  if (highest - lowest < 2 * step) highest = lowest + 2 * step;
  return {lowest, highest, step};
}

// Runs are placed by their number, so that a run without figures keeps its
// place as a gap.
class TrendGeometry {
 public:
  TrendGeometry(std::uint64_t firstRun, std::uint64_t lastRun, PercentScale scale)
      : firstRun_(firstRun), lastRun_(lastRun), scale_(scale) {}

  double x(std::uint64_t run) const {
    if (firstRun_ == lastRun_) return (plotLeft + plotRight) / 2;
    return plotLeft + pointInset + step() * static_cast<double>(run - firstRun_);
  }
  /// The distance from one run to the next.
  double step() const {
    const double usable = plotRight - plotLeft - 2 * pointInset;
    return firstRun_ == lastRun_ ? usable : usable / static_cast<double>(lastRun_ - firstRun_);
  }
  double y(double percent) const {
    return plotBottom - (plotBottom - plotTop) * (percent - scale_.lowest) / (scale_.highest - scale_.lowest);
  }

 private:
  std::uint64_t firstRun_;
  std::uint64_t lastRun_;
  PercentScale scale_;
};

// The points in stretches of consecutive runs: each is drawn as one line.
std::vector<std::span<const TrendPoint>> stretchesOf(const std::vector<TrendPoint>& points) {
  std::vector<std::span<const TrendPoint>> stretches;
  std::size_t first = 0;
  for (std::size_t i = 1; i <= points.size(); ++i) {
    if (i == points.size() || points[i].run != points[i - 1].run + 1) {
      stretches.push_back(std::span<const TrendPoint>(points).subspan(first, i - first));
      first = i;
    }
  }
  return stretches;
}

void appendGrid(std::string& svg, const PercentScale& scale, const TrendGeometry& at) {
  const auto gridlines = static_cast<std::size_t>(std::lround((scale.highest - scale.lowest) / scale.step));
  for (std::size_t line = 0; line <= gridlines; ++line) {
    const double percent = scale.lowest + static_cast<double>(line) * scale.step;
    appendSvgLine(svg, "grid", plotLeft, at.y(percent), plotRight, at.y(percent));
    std::string label = decimalText(percent, 0);
    label += " %";
    // Every other label is minor: a phone, which draws them larger, shows only the others.
    appendSvgText(svg, line % 2 == 1 ? "y-label minor" : "y-label", plotLeft - 8, at.y(percent), label);
  }
  appendSvgLine(svg, "axis", plotLeft, plotBottom, plotRight, plotBottom);
}

void appendGaps(std::string& svg, const std::vector<TrendGap>& gaps, const TrendGeometry& at) {
  for (const TrendGap& gap : gaps) {
    // Half a step either side of the runs it stands for, and wide enough to see among many runs.
    const double left = std::max(plotLeft, at.x(gap.first) - at.step() / 2);
    const double right = std::min(plotRight, at.x(gap.last) + at.step() / 2);
    const double width = std::max(right - left, minimumGapWidth);
    appendSvgRect(svg, "gap", (left + right - width) / 2, plotTop, width, plotBottom - plotTop,
                  escapedHtml(gap.tooltip));
  }
}

void appendBand(std::string& svg, std::span<const TrendPoint> stretch, const TrendGeometry& at) {
  if (stretch.size() == 1) {
    const TrendPoint& point = stretch.front();
    const double top = at.y(point.average + point.deviation);
    const double width = std::min(singleBandWidth, 0.8 * at.step());
    appendSvgRect(svg, "band", at.x(point.run) - width / 2, top, width, at.y(point.average - point.deviation) - top);
    return;
  }
  svg += "<polygon class=\"band\" points=\"";
  for (const TrendPoint& point : stretch) {
    svg += svgNumber(at.x(point.run));
    svg += ',';
    svg += svgNumber(at.y(point.average + point.deviation));
    svg += ' ';
  }
  for (std::size_t i = stretch.size(); i-- > 0;) {
    svg += svgNumber(at.x(stretch[i].run));
    svg += ',';
    svg += svgNumber(at.y(stretch[i].average - stretch[i].deviation));
    if (i > 0) svg += ' ';
  }
  svg += "\"/>";
}

// The wet limit's label stands above its line and the dry limit's below, so
// that the two never meet; either turns to the other side near the plot's edge.
void appendLimit(std::string& svg, const char* cssClass, const char* name, unsigned limit, bool labelAbove,
                 const TrendGeometry& at) {
  const double y = at.y(limit);
  appendSvgLine(svg, cssClass, plotLeft, y, plotRight, y);
  std::string label = name;
  label += ' ';
  label += std::to_string(limit);
  label += " %";
  if (labelAbove && y - plotTop < limitLabelRoom) labelAbove = false;
  if (!labelAbove && plotBottom - y < limitLabelRoom) labelAbove = true;
  std::string labelClass = cssClass;
  labelClass += labelAbove ? "-label" : "-label below";
  appendSvgText(svg, labelClass.c_str(), plotRight - 4, labelAbove ? y - 5 : y + 5, label);
}

void appendAverage(std::string& svg, std::span<const TrendPoint> stretch, const TrendGeometry& at) {
  if (stretch.size() < 2) return;
  svg += "<polyline class=\"average\" points=\"";
  for (std::size_t i = 0; i < stretch.size(); ++i) {
    if (i > 0) svg += ' ';
    svg += svgNumber(at.x(stretch[i].run));
    svg += ',';
    svg += svgNumber(at.y(stretch[i].average));
  }
  svg += "\"/>";
}

void appendPoints(std::string& svg, const std::vector<TrendPoint>& points, const TrendGeometry& at) {
  for (const TrendPoint& point : points) {
    const std::string marks = markWords(point.marks);
    svg += "<circle class=\"point";
    if (!marks.empty()) {
      svg += ' ';
      svg += marks;
    }
    svg += "\" cx=\"";
    svg += svgNumber(at.x(point.run));
    svg += "\" cy=\"";
    svg += svgNumber(at.y(point.average));
    svg += "\" r=\"3.5\"><title>Run ";
    svg += std::to_string(point.run);
    svg += ": average ";
    svg += decimalText(point.average, 2);
    svg += " %, standard deviation ";
    svg += decimalText(point.deviation, 2);
    if (point.marks.wet) svg += "; wet";
    if (point.marks.dry) svg += "; over-dried";
    svg += "</title></circle>";
  }
}

void appendRunLabels(std::string& svg, const std::vector<TrendPoint>& points, const TrendGeometry& at) {
  // Close runs would crowd their numbers: a run is labelled only clear of the label before it.
  double lastLabelled = -runLabelSpacing;
  for (const TrendPoint& point : points) {
    const double x = at.x(point.run);
    if (x - lastLabelled < runLabelSpacing) continue;
    lastLabelled = x;
    appendSvgLine(svg, "tick", x, plotBottom, x, plotBottom + 5);
    appendSvgText(svg, "x-label", x, plotBottom + 12, std::to_string(point.run));
  }
  appendSvgText(svg, "x-title", plotLeft - 8, plotBottom + 12, "run");
}

std::string chartLabel(std::uint64_t kiln, const std::vector<TrendPoint>& points, const RunLimits& limits) {
  std::string label = "Kiln ";
  label += std::to_string(kiln);
  label += ": average moisture of ";
  label += std::to_string(points.size());
  label += points.size() == 1 ? " run (run " : " runs (runs ";
  label += std::to_string(points.front().run);
  if (points.size() > 1) {
    label += " to ";
    label += std::to_string(points.back().run);
  }
  label += ") with a band of one standard deviation either side; wet limit ";
  label += std::to_string(limits.wet);
  label += " %";
  if (limits.dry) {
    label += ", dry limit ";
    label += std::to_string(*limits.dry);
    label += " %";
  }
  return label;
}

}  // namespace

std::string kilnTrendSvg(std::span<const KilnRunRow> runs, const RunLimits& limits) {
  const std::vector<TrendPoint> points = pointsOf(runs, limits);
  if (points.empty()) return "";
  const PercentScale scale = scaleFor(points, limits);
  const TrendGeometry at(runs.front().run, runs.back().run, scale);
  const std::uint64_t kiln = runs.front().kiln;

  std::string kilnAttribute = " data-kiln=\"";
  kilnAttribute += std::to_string(kiln);
  kilnAttribute += '"';
  std::string svg = chartSvgStart("kiln-trend", kilnAttribute, chartWidth, chartHeight,
                                  escapedHtml(chartLabel(kiln, points, limits)));
  appendGrid(svg, scale, at);
  appendGaps(svg, gapsOf(runs, points), at);
  const std::vector<std::span<const TrendPoint>> stretches = stretchesOf(points);
  for (const std::span<const TrendPoint> stretch : stretches) appendBand(svg, stretch, at);
  appendLimit(svg, "wet-limit", "wet limit", limits.wet, true, at);
  if (limits.dry) appendLimit(svg, "dry-limit", "dry limit", *limits.dry, false, at);
  for (const std::span<const TrendPoint> stretch : stretches) appendAverage(svg, stretch, at);
  appendPoints(svg, points, at);
  appendRunLabels(svg, points, at);
  svg += "</svg>";
  return svg;
}

}  // namespace mcmerge
