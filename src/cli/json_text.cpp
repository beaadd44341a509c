/*
 * Builds the JSON string in one pass over the bytes: those from 0x80 up are copied as whole UTF-8
 * sequences or replaced, and ASCII bytes are escaped or copied one by one.
 */
#include "cli/json_text.h"

#include <cstddef>

#include "fs/path_text.h"

namespace mcmerge {
namespace {

constexpr const char* replacementCharacter = "\\ufffd";

}  // namespace

std::string jsonString(std::string_view text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string json = "\"";
  std::size_t position = 0;
  while (position < text.size()) {
    const auto byte = static_cast<unsigned char>(text[position]);
    if (byte >= 0x80) {
      const std::size_t length = fs::utf8SequenceLength(text.substr(position));
      if (length == 0) {
        json += replacementCharacter;
        // Only the bad byte is skipped, so a well-formed sequence right after it is still kept.
        ++position;
      } else {
        json += text.substr(position, length);
        position += length;
      }
      continue;
    }
    switch (byte) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (byte < 0x20) {
          json += "\\u00";
          json += hexDigits[byte >> 4];
          json += hexDigits[byte & 0x0F];
        } else {
          json += static_cast<char>(byte);
        }
    }
    ++position;
  }
  json += '"';
  return json;
}

}  // namespace mcmerge
