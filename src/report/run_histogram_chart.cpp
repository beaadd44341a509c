/*
 * Draws one run's histogram as a self-contained SVG element, built up as a string. Bars, ticks,
 * the average, its spread and the wet limit all take their place from the same scale of 15 units
 * to one percent of moisture, so they can be read against each other. SVG paints in the order of
 * the elements: the spread band comes first and lies behind the bars, the limit and average lines
 * come after them and stay visible.
 */
#include "report/run_histogram_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "report/decimal_text.h"
#include "report/html_text.h"
#include "report/svg_elements.h"
#include "report/wet_share.h"

namespace mcmerge {
namespace {

// The chart's own units; the page scales it to the width it has.
constexpr double chartWidth = 280;
constexpr double chartHeight = 98;
constexpr double plotLeft = 12;
constexpr double binWidth = 15;
constexpr double barGap = 2;
constexpr double plotTop = 8;
constexpr double baseline = 80;

// Bin 0 ("below 9") is drawn as if it held 8 to 9 and the last bin as 24 to
// 25, so that every bin is one percent wide and the average has one axis.
constexpr double axisLowest = 8;
constexpr double axisHighest = 25;

// Moisture in percent to a horizontal position: 8 gives 12, 16 gives 12 + 8 * 15 = 132, 25 gives
// 267. Values off the axis land on its nearer end, so nothing is drawn outside the plot.
double xOfMoisture(double moisture) {
  return plotLeft + (std::clamp(moisture, axisLowest, axisHighest) - axisLowest) * binWidth;
}

std::string barTooltip(std::size_t bin, std::uint64_t boards) {
  std::string tooltip;
  if (bin == 0) {
    tooltip = "below 9 %";
  } else {
    // Bin 1 is 9 %, bin 15 is 23 %, and bin 16 takes 24 % and all above.
    tooltip = std::to_string(bin + 8);
    tooltip += bin == 16 ? " % and above" : " %";
  }
  tooltip += ": ";
  tooltip += std::to_string(boards);
  tooltip += " boards";
  return tooltip;
}

std::string chartLabel(const KilnRunRow& row, unsigned wetLimit) {
  const SummaryRecord& summary = *row.summary;
  std::string label = "Kiln ";
  label += std::to_string(row.kiln);
  label += ", run ";
  label += std::to_string(row.run);
  label += ": moisture histogram of ";
  label += std::to_string(summary.boardCount);
  label += " boards, average ";
  label += decimalText(summary.average, 2);
  label += " %, standard deviation ";
  label += decimalText(summary.standardDeviation, 2);
  label += "; ";
  label += std::to_string(wetBoards(summary, wetLimit));
  label += " boards at or above ";
  label += std::to_string(wetLimit);
  label += " %";
  return label;
}

void appendBars(std::string& svg, const MoistureHistogram& histogram, unsigned wetLimit) {
  // At least 1, so that a histogram of empty bins divides by one and draws bars of no height.
  const std::uint64_t tallest = std::max<std::uint64_t>(1, *std::max_element(histogram.begin(), histogram.end()));
  const std::size_t firstWet = firstWetBin(wetLimit);
  for (std::size_t bin = 0; bin < histogram.size(); ++bin) {
    // The tallest bar fills the 72 units between plotTop and baseline. With a tallest bin of 40, a
    // bin of 10 is 18 high and starts at 62, since y grows downwards in SVG.
    const double height =
        (baseline - plotTop) * static_cast<double>(histogram[bin]) / static_cast<double>(tallest);
    // Half the gap on either side centres the bar in its percent: bin 0 runs from 13 to 26 within
    // 12 to 27.
    appendSvgRect(svg, bin >= firstWet ? "bar wet" : "bar dry",
                  plotLeft + static_cast<double>(bin) * binWidth + barGap / 2, baseline - height,
                  binWidth - barGap, height, barTooltip(bin, histogram[bin]));
  }
}

void appendAxis(std::string& svg) {
  appendSvgLine(svg, "axis", plotLeft, baseline, xOfMoisture(axisHighest), baseline);
  // Labels 9, 12, 15, 18, 21 and 24, each at the left edge of its bin, where that percent begins.
  for (int moisture = 9; moisture <= 24; moisture += 3) {
    appendSvgLine(svg, "tick", xOfMoisture(moisture), baseline, xOfMoisture(moisture), baseline + 4);
    appendSvgText(svg, "tick-label", xOfMoisture(moisture), baseline + 14, std::to_string(moisture));
  }
  appendSvgText(svg, "unit-label", xOfMoisture(axisHighest) + 3, baseline + 14, "%");
}

}  // namespace

std::string runHistogramSvg(const KilnRunRow& row, unsigned wetLimit) {
  const SummaryRecord& summary = *row.summary;
  std::string runAttributes = " data-kiln=\"";
  runAttributes += std::to_string(row.kiln);
  runAttributes += "\" data-run=\"";
  runAttributes += std::to_string(row.run);
  runAttributes += '"';
  std::string svg =
      chartSvgStart("run-histogram", runAttributes, chartWidth, chartHeight, escapedHtml(chartLabel(row, wetLimit)));
  // A summary read from a damaged file may hold anything; only figures are drawn.
  const bool spreadKnown = std::isfinite(summary.average) && std::isfinite(summary.standardDeviation);
  if (spreadKnown) {
    // A negative deviation would swap the band's edges and give it a negative width.
    const double deviation = std::abs(summary.standardDeviation);
    const double left = xOfMoisture(summary.average - deviation);
    // Both ends are clamped before the width is taken. Average 14 and deviation 2 give 72 to 132,
    // a width of 60.
    appendSvgRect(svg, "spread", left, plotTop - 4, xOfMoisture(summary.average + deviation) - left,
                  baseline - plotTop + 4);
  }
  appendBars(svg, summary.histogram, wetLimit);
  // A whole percent is the left edge of a bin, so this line stands between the bars below the
  // limit and those from it upwards.
  appendSvgLine(svg, "wet-limit", xOfMoisture(wetLimit), plotTop - 6, xOfMoisture(wetLimit), baseline);
  if (spreadKnown) {
    appendSvgLine(svg, "average", xOfMoisture(summary.average), plotTop - 6, xOfMoisture(summary.average), baseline);
  }
  appendAxis(svg);
  svg += "</svg>";
  return svg;
}

}  // namespace mcmerge
