#include "cli/json_text.h"

#include <cstddef>

namespace mcmerge {
namespace {

constexpr const char* replacementCharacter = "\\ufffd";

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0:
// no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t wellFormedSequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char secondLowest = 0x80;
  unsigned char secondHighest = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLowest = 0xA0;   // below U+0800: overlong
    if (lead == 0xED) secondHighest = 0x9F;  // U+D800 to U+DFFF: surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLowest = 0x90;   // below U+10000: overlong
    if (lead == 0xF4) secondHighest = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < secondLowest || byte(1) > secondHighest) return 0;
  for (std::size_t index = 2; index < length; ++index) {
    if (!isContinuation(byte(index))) return 0;
  }
  return length;
}

}  // namespace

std::string jsonString(std::string_view text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string json = "\"";
  std::size_t position = 0;
  while (position < text.size()) {
    const auto byte = static_cast<unsigned char>(text[position]);
    if (byte >= 0x80) {
      const std::size_t length = wellFormedSequenceLength(text.substr(position));
      if (length == 0) {
        json += replacementCharacter;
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
