#include "report/kiln_trend_chart.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "report/decimal_text.h"
#include "report/html_text.h"
#include "report/svg_elements.h"

namespace mcmerge {
namespace {

// The chart's own units; the page scales it to the width it has.
constexpr double chartWidth = 720;
constexpr double chartHeight = 228;
constexpr double plotLeft = 64;
constexpr double plotRight = 704;
constexpr double plotTop = 16;
constexpr double plotBottom = 190;
constexpr double pointInset = 20;        // keeps the first and last band off the axes
constexpr double singleBandWidth = 28;   // a lone run's band, which has no neighbour to reach to
constexpr std::size_t mostRunLabels = 12;
// No wood holds ten times its dry weight in water: a figure beyond that comes
// from a damaged summary and would flatten every other run's line.
constexpr double highestDrawnPercent = 1000;

struct TrendPoint {
  std::uint64_t run;
  double average;
  double deviation;
};

std::vector<TrendPoint> pointsOf(std::span<const KilnRunRow> runs) {
  std::vector<TrendPoint> points;
  for (const KilnRunRow& row : runs) {
    if (!row.summary || row.summary->boardCount == 0) continue;
    const SummaryRecord& summary = *row.summary;
    const double deviation = std::abs(summary.standardDeviation);
    const bool plausible = summary.average >= 0 && summary.average <= highestDrawnPercent &&
                           deviation <= highestDrawnPercent;  // false for not-a-number, too
    if (plausible) points.push_back({row.run, summary.average, deviation});
  }
  return points;
}

// The percent range of the y axis in whole steps of a round size, wide enough
// for every band and the wet limit.
struct PercentScale {
  double lowest;
  double highest;
  double step;
};

PercentScale scaleFor(const std::vector<TrendPoint>& points, unsigned wetLimit) {
  double low = wetLimit;
  double high = wetLimit;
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

class TrendGeometry {
 public:
  TrendGeometry(std::size_t pointCount, PercentScale scale) : pointCount_(pointCount), scale_(scale) {}

  double x(std::size_t index) const {
    if (pointCount_ == 1) return (plotLeft + plotRight) / 2;
    const double usable = plotRight - plotLeft - 2 * pointInset;
    return plotLeft + pointInset + usable * static_cast<double>(index) / static_cast<double>(pointCount_ - 1);
  }
  double y(double percent) const {
    return plotBottom - (plotBottom - plotTop) * (percent - scale_.lowest) / (scale_.highest - scale_.lowest);
  }

 private:
  std::size_t pointCount_;
  PercentScale scale_;
};

void appendGrid(std::string& svg, const PercentScale& scale, const TrendGeometry& at) {
  const auto gridlines = static_cast<std::size_t>(std::lround((scale.highest - scale.lowest) / scale.step));
  for (std::size_t line = 0; line <= gridlines; ++line) {
    const double percent = scale.lowest + static_cast<double>(line) * scale.step;
    appendSvgLine(svg, "grid", plotLeft, at.y(percent), plotRight, at.y(percent));
    std::string label = decimalText(percent, 0);
    label += " %";
    appendSvgText(svg, "y-label", plotLeft - 8, at.y(percent), label);
  }
  appendSvgLine(svg, "axis", plotLeft, plotBottom, plotRight, plotBottom);
}

void appendBand(std::string& svg, const std::vector<TrendPoint>& points, const TrendGeometry& at) {
  if (points.size() == 1) {
    const TrendPoint& point = points.front();
    const double top = at.y(point.average + point.deviation);
    appendSvgRect(svg, "band", at.x(0) - singleBandWidth / 2, top, singleBandWidth,
                  at.y(point.average - point.deviation) - top);
    return;
  }
  svg += "<polygon class=\"band\" points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    svg += svgNumber(at.x(i));
    svg += ',';
    svg += svgNumber(at.y(points[i].average + points[i].deviation));
    svg += ' ';
  }
  for (std::size_t i = points.size(); i-- > 0;) {
    svg += svgNumber(at.x(i));
    svg += ',';
    svg += svgNumber(at.y(points[i].average - points[i].deviation));
    if (i > 0) svg += ' ';
  }
  svg += "\"/>";
}

void appendWetLimit(std::string& svg, unsigned wetLimit, const TrendGeometry& at) {
  appendSvgLine(svg, "wet-limit", plotLeft, at.y(wetLimit), plotRight, at.y(wetLimit));
  std::string label = "wet limit ";
  label += std::to_string(wetLimit);
  label += " %";
  appendSvgText(svg, "wet-limit-label", plotRight - 4, at.y(wetLimit) - 5, label);
}

void appendAverages(std::string& svg, const std::vector<TrendPoint>& points, const TrendGeometry& at) {
  if (points.size() > 1) {
    svg += "<polyline class=\"average\" points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i > 0) svg += ' ';
      svg += svgNumber(at.x(i));
      svg += ',';
      svg += svgNumber(at.y(points[i].average));
    }
    svg += "\"/>";
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    svg += "<circle class=\"point\" cx=\"";
    svg += svgNumber(at.x(i));
    svg += "\" cy=\"";
    svg += svgNumber(at.y(points[i].average));
    svg += "\" r=\"3.5\"><title>Run ";
    svg += std::to_string(points[i].run);
    svg += ": average ";
    svg += decimalText(points[i].average, 2);
    svg += " %, standard deviation ";
    svg += decimalText(points[i].deviation, 2);
    svg += "</title></circle>";
  }
}

void appendRunLabels(std::string& svg, const std::vector<TrendPoint>& points, const TrendGeometry& at) {
  // Many runs would crowd their numbers; label every n-th so that at most mostRunLabels show.
  const std::size_t every = (points.size() + mostRunLabels - 1) / mostRunLabels;
  for (std::size_t i = 0; i < points.size(); i += every) {
    appendSvgLine(svg, "tick", at.x(i), plotBottom, at.x(i), plotBottom + 5);
    appendSvgText(svg, "x-label", at.x(i), plotBottom + 12, std::to_string(points[i].run));
  }
  appendSvgText(svg, "x-title", plotLeft - 8, plotBottom + 12, "run");
}

std::string chartLabel(std::uint64_t kiln, const std::vector<TrendPoint>& points, unsigned wetLimit) {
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
  label += std::to_string(wetLimit);
  label += " %";
  return label;
}

}  // namespace

std::string kilnTrendSvg(std::span<const KilnRunRow> runs, unsigned wetLimit) {
  const std::vector<TrendPoint> points = pointsOf(runs);
  if (points.empty()) return "";
  const PercentScale scale = scaleFor(points, wetLimit);
  const TrendGeometry at(points.size(), scale);
  const std::uint64_t kiln = runs.front().kiln;

  std::string kilnAttribute = " data-kiln=\"";
  kilnAttribute += std::to_string(kiln);
  kilnAttribute += '"';
  std::string svg = chartSvgStart("kiln-trend", kilnAttribute, chartWidth, chartHeight,
                                  escapedHtml(chartLabel(kiln, points, wetLimit)));
  appendGrid(svg, scale, at);
  appendBand(svg, points, at);
  appendWetLimit(svg, wetLimit, at);
  appendAverages(svg, points, at);
  appendRunLabels(svg, points, at);
  svg += "</svg>";
  return svg;
}

}  // namespace mcmerge
