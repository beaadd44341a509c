#pragma once

#include <string>

namespace mcmerge {

/// The shapes the page's charts are drawn with, appended to `svg` as elements
/// of a CSS class, which gives them their look. Coordinates are written with
/// one decimal, so the same chart is always the same text.
std::string svgNumber(double value);
void appendSvgLine(std::string& svg, const char* cssClass, double x1, double y1, double x2, double y2);
/// A rectangle; a `tooltip` (already escaped) becomes its <title>.
void appendSvgRect(std::string& svg, const char* cssClass, double x, double y, double width, double height,
                   const std::string& tooltip = "");
/// The opening of a chart: an <svg> of `cssClass` with `dataAttributes` (such as
/// ` data-kiln="3"`), a view box of `width` by `height`, and `label` (already
/// escaped) as its accessible name and its <title>.
std::string chartSvgStart(const char* cssClass, const std::string& dataAttributes, double width, double height,
                          const std::string& label);
/// `text` must be escaped already.
void appendSvgText(std::string& svg, const char* cssClass, double x, double y, const std::string& text);

}  // namespace mcmerge
