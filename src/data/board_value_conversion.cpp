#include "data/board_value_conversion.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace mcmerge {
namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipDecimalDigits(const char* text) {
  while (isDecimalDigit(*text)) ++text;
  return text;
}

// Where the plain decimal number that starts the token ends: an optional
// minus, digits with at most one point among them and at least one digit, and
// an exponent only when a digit follows its mark, exactly as strtof reads a
// decimal number. nullptr when the token starts otherwise (white space, a
// plus, a lone point, a word): strtof alone knows those.
const char* plainDecimalEnd(const char* token) {
  const char* at = token + (*token == '-' ? 1 : 0);
  if (!isDecimalDigit(*at) && !(*at == '.' && isDecimalDigit(at[1]))) return nullptr;
  at = skipDecimalDigits(at);
  if (*at == '.') at = skipDecimalDigits(at + 1);
  if (*at == 'e' || *at == 'E') {
    const char* exponent = at + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (isDecimalDigit(*exponent)) at = skipDecimalDigits(exponent);
  }
  return at;
}

// std::from_chars rounds correctly, as strtof does, and costs a fraction of
// it; but the two differ at the edges of the range. glibc's strtof reports a
// range error for a subnormal result and even for some tokens that round up
// to the smallest normal float (mingw-w64's does not), and from_chars reports
// none for subnormals. So its value is taken only when its magnitude lies
// strictly between the smallest normal float and the largest float, where no
// strtof reports an error; everything else, zero included, goes to strtof.
// Zero covers the hexadecimal forms too: their decimal reading is the "0"
// before the x.
std::optional<float> plainDecimalValue(const char* token) {
  const char* end = plainDecimalEnd(token);
  if (end == nullptr) return std::nullopt;
  float value = 0.0f;
  const std::from_chars_result read = std::from_chars(token, end, value);
  if (read.ec != std::errc() || read.ptr != end) return std::nullopt;
  const float magnitude = std::fabs(value);
  if (!(magnitude > std::numeric_limits<float>::min() && magnitude < std::numeric_limits<float>::max()))
    return std::nullopt;
  return value;
}

}  // namespace

bool convertBoardValue(const char* token, float& value) {
  if (const std::optional<float> plain = plainDecimalValue(token)) {
    value = *plain;
    return true;
  }
  char* end = nullptr;
  errno = 0;
  value = std::strtof(token, &end);
  return end != token && errno != ERANGE && std::isfinite(value);
}

}  // namespace mcmerge
