#pragma once

#include <string>
#include <string_view>

namespace mcmerge {

/// `text` safe to stand in HTML or SVG, both as content and inside a quoted
/// attribute: &, <, >, " and ' become character references, and control
/// bytes and bytes that are not UTF-8 (a directory's name may hold any) are
/// shown escaped as fs::printable shows them, so the page is always UTF-8.
std::string escapedHtml(std::string_view text);

}  // namespace mcmerge
