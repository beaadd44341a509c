#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mcmerge::test {

/// What a whole token is worth as a board value: `converted` when strtof found
/// a number at its start that is in range and finite, and then its value. Not
/// a number and infinity count as no number, since a summary has no room for
/// them.
struct Conversion {
  bool converted = false;
  float value = 0.0f;
};

inline Conversion referenceConversion(const std::string& token) {
  char* end = nullptr;
  errno = 0;
  const float value = std::strtof(token.c_str(), &end);
  const bool numberFound = end != token.c_str() && errno != ERANGE;
  return {numberFound && std::isfinite(value), value};
}

/// Equal as far as anything downstream can tell: the same bits (so -0 and 0
/// differ), or not-a-number of the same sign on both.
inline bool sameFloat(float a, float b) {
  if (std::isnan(a)) return std::isnan(b) && std::signbit(a) == std::signbit(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

/// The board values of a data file read the plain way, to check the tool's
/// reader against: the first line is skipped, only commas separate tokens, each
/// whole token goes to strtof (which stops at a NUL), the first token that does
/// not convert, is out of range or is not finite ends the reading, and a last
/// token of white space alone is no value. Used by tests and fuzz targets
/// alike, so it needs nothing but the standard library.
inline std::vector<float> referenceBoardValues(std::string_view content) {
  std::vector<float> values;
  const std::size_t firstLineEnd = content.find('\n');
  if (firstLineEnd == std::string_view::npos) return values;
  std::string_view rest = content.substr(firstLineEnd + 1);
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string token(rest.substr(0, comma));
    if (comma == std::string_view::npos && token.find_first_not_of(" \t\n\v\f\r") == std::string::npos) break;
    const Conversion conversion = referenceConversion(token);
    if (!conversion.converted) break;
    values.push_back(conversion.value);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return values;
}

}  // namespace mcmerge::test
