/*
 * Builds SVG markup by appending text to a string. Each element begins with openElement, which
 * leaves the start tag open so that attributes can follow; the calling function then closes the
 * tag. Strings are written as given, with no escaping at this level. chartSvgStart returns a
 * string whose svg element is still open: its caller appends the shapes and then the end tag.
 */
#include "report/svg_elements.h"

#include "report/decimal_text.h"

namespace mcmerge {
namespace {

void appendAttribute(std::string& svg, const char* name, double value) {
  svg += ' ';
  svg += name;
  svg += "=\"";
  svg += svgNumber(value);
  svg += '"';
}

void openElement(std::string& svg, const char* element, const char* cssClass) {
  svg += '<';
  svg += element;
  svg += " class=\"";
  svg += cssClass;
  svg += '"';
}

}  // namespace

std::string svgNumber(double value) { return decimalText(value, 1); }

void appendSvgLine(std::string& svg, const char* cssClass, double x1, double y1, double x2, double y2) {
  openElement(svg, "line", cssClass);
  appendAttribute(svg, "x1", x1);
  appendAttribute(svg, "y1", y1);
  appendAttribute(svg, "x2", x2);
  appendAttribute(svg, "y2", y2);
  svg += "/>";
}

void appendSvgRect(std::string& svg, const char* cssClass, double x, double y, double width, double height,
                   const std::string& tooltip) {
  openElement(svg, "rect", cssClass);
  appendAttribute(svg, "x", x);
  appendAttribute(svg, "y", y);
  appendAttribute(svg, "width", width);
  appendAttribute(svg, "height", height);
  // Without a tooltip the element closes itself; with one it needs an end tag after the title.
  if (tooltip.empty()) {
    svg += "/>";
    return;
  }
  svg += "><title>";
  svg += tooltip;
  svg += "</title></rect>";
}

std::string chartSvgStart(const char* cssClass, const std::string& dataAttributes, double width, double height,
                          const std::string& label) {
  std::string svg;
  openElement(svg, "svg", cssClass);
  // No space is added here, so dataAttributes must bring its own leading one.
  svg += dataAttributes;
  svg += " viewBox=\"0 0 ";
  svg += svgNumber(width);
  svg += ' ';
  svg += svgNumber(height);
  svg += "\" role=\"img\" aria-label=\"";
  // The label lands in a quoted attribute as well as in the title, so its escaping has to cover
  // double quotes too.
  svg += label;
  svg += "\"><title>";
  svg += label;
  svg += "</title>";
  return svg;
}

void appendSvgText(std::string& svg, const char* cssClass, double x, double y, const std::string& text) {
  openElement(svg, "text", cssClass);
  appendAttribute(svg, "x", x);
  appendAttribute(svg, "y", y);
  svg += '>';
  svg += text;
  svg += "</text>";
}

}  // namespace mcmerge
