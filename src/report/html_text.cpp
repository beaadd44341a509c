/*
 * Passes the text through fs::printable first and then replaces the markup characters in a single
 * pass over that result, so the ampersand of a replacement is not escaped again.
 */
#include "report/html_text.h"

#include "fs/path_text.h"

namespace mcmerge {

std::string escapedHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : fs::printable(text)) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace mcmerge
