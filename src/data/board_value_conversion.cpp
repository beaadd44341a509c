#include "data/board_value_conversion.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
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

const char* readShortDecimal(const char* begin, const char* end, float& value) {
  // Below 2^24 every whole number is a float, and so is every power of ten up
  // to 10^10; one IEEE division of two exact floats is correctly rounded, so
  // the quotient is the float nearest the decimal, as strtof gives it.
  constexpr unsigned mostDigits = 7;
  constexpr float exactPowersOfTen[mostDigits + 1] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
  const char* at = begin;
  const bool negative = at != end && *at == '-';
  if (negative) ++at;
  std::uint32_t digitsValue = 0;
  unsigned digits = 0;
  unsigned fractionDigits = 0;
  bool sawPoint = false;
  for (; at != end; ++at) {
    if (isDecimalDigit(*at)) {
      if (++digits > mostDigits) return nullptr;
      digitsValue = digitsValue * 10 + static_cast<std::uint32_t>(*at - '0');
      if (sawPoint) ++fractionDigits;
    } else if (*at == '.' && !sawPoint) {
      sawPoint = true;
    } else {
      break;
    }
  }
  if (digits == 0) return nullptr;
  const float magnitude = static_cast<float>(digitsValue) / exactPowersOfTen[fractionDigits];
  value = negative ? -magnitude : magnitude;
  return at;
}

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
