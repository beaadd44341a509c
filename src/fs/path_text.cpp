/*
 * Converts paths to 8-bit text and back, and makes text fit to be shown. Both forms of quoted end
 * in printable, which walks the bytes and asks utf8SequenceLength how many to copy unchanged.
 * Nothing is kept between calls.
 */
#include "fs/path_text.h"

#include <cstddef>

namespace mcmerge::fs {
namespace {

void appendEscaped(std::string& text, unsigned char byte) {
  constexpr const char* hexDigits = "0123456789ABCDEF";
  text += "\\x";
  text += hexDigits[byte >> 4];
  text += hexDigits[byte & 0x0F];
}

}  // namespace

// The ranges of each byte after the first are those that exclude overlong
// forms, surrogates and code points past U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byteAt = [&text](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  const unsigned char lead = byteAt(0);
  std::size_t length = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // With E0 a second byte of 80 would be overlong, so it must be at least A0; with ED, A0 would
    // begin a surrogate, so it stops at 9F.
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return 0;
  }
  // This comes before any later byte is read, so the reads below stay inside the text.
  if (text.size() < length) return 0;
  if (byteAt(1) < secondLow || byteAt(1) > secondHigh) return 0;
  for (std::size_t index = 2; index < length; ++index) {
    if (byteAt(index) < 0x80 || byteAt(index) > 0xBF) return 0;
  }
  return length;
}

std::string narrow(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
#else
  return path.native();
#endif
}

std::filesystem::path fromNarrow(const std::string& text) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
  return std::filesystem::path(text);
#endif
}

std::string printable(std::string_view text, Tabs tabs) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t index = 0; index < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[index]);
    if (byte < 0x80) {
      const bool keptTab = byte == '\t' && tabs == Tabs::kept;
      if ((byte < 0x20 && !keptTab) || byte == 0x7F) {
        appendEscaped(result, byte);
      } else {
        result += static_cast<char>(byte);
      }
      ++index;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text.substr(index));
    if (length == 0) {
      // Only this byte is given up and the scan resumes at the next one, so the bytes E2 82 41
      // become \xE2\x82A.
      appendEscaped(result, byte);
      ++index;
      continue;
    }
    result.append(text.substr(index, length));
    index += length;
  }
  return result;
}

std::string quoted(const std::filesystem::path& path) { return quoted(std::string_view(narrow(path))); }

std::string quoted(std::string_view text) {
  std::string backslashed;
  backslashed.reserve(text.size());
  for (const char c : text) {
    if (c == '"' || c == '\\') backslashed += '\\';
    backslashed += c;
  }
  // Backslashes are doubled before printable runs, since the other order would double those of its
  // own \xHH. A name of a, a backslash and a line feed gives "a\\\x0A".
  return '"' + printable(backslashed) + '"';
}

}  // namespace mcmerge::fs
