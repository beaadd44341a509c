#pragma once

#include <string>
#include <string_view>

namespace mcmerge {

/// `text` safe to stand in HTML or SVG, both as content and inside a quoted
/// attribute: &, <, >, " and ' become character references.
std::string escapedHtml(std::string_view text);

}  // namespace mcmerge
