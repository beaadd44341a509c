#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace mcmerge::test {

/// The board values of a data file read the plain way, to check the tool's
/// reader against: the first line is skipped, only commas separate tokens, each
/// whole token goes to strtof (which stops at a NUL), the first token that does
/// not convert or is out of range ends the reading, and a last token of white
/// space alone is no value. Used by tests and fuzz targets alike, so it needs
/// nothing but the standard library.
inline std::vector<float> referenceBoardValues(std::string_view content) {
  std::vector<float> values;
  const std::size_t firstLineEnd = content.find('\n');
  if (firstLineEnd == std::string_view::npos) return values;
  std::string_view rest = content.substr(firstLineEnd + 1);
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string token(rest.substr(0, comma));
    if (comma == std::string_view::npos && token.find_first_not_of(" \t\n\v\f\r") == std::string::npos) break;
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(token.c_str(), &end);
    if (end == token.c_str() || errno == ERANGE) break;
    values.push_back(value);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return values;
}

}  // namespace mcmerge::test
