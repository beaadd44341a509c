#include "report/decimal_text.h"

#include <charconv>

namespace mcmerge {

std::string decimalText(double value, int decimals) {
  char digits[400];  // the integer digits of any double, the decimals and a sign
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  std::string text(digits, result.ptr);
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

}  // namespace mcmerge
