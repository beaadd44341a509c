#include "data/long_number_text.h"

#include <algorithm>

namespace mcmerge {
namespace {

// Far beyond the exponent of any float, and far from overflowing when added to
// a point position, which is bounded by the length of a file.
constexpr std::int64_t exponentCeiling = 1'000'000'000'000'000;

}  // namespace

bool LongNumberText::isDigit(char c, unsigned& digit) const {
  if (c >= '0' && c <= '9') {
    digit = static_cast<unsigned>(c - '0');
    return true;
  }
  if (!hexadecimal_) return false;
  if (c >= 'a' && c <= 'f') {
    digit = static_cast<unsigned>(c - 'a' + 10);
    return true;
  }
  if (c >= 'A' && c <= 'F') {
    digit = static_cast<unsigned>(c - 'A' + 10);
    return true;
  }
  return false;
}

void LongNumberText::addDigit(unsigned digit, bool inFraction) {
  hasDigits_ = true;
  if (significant_.empty() && digit == 0) {
    if (inFraction) --pointPosition_;
    return;
  }
  if (!inFraction) ++pointPosition_;
  if (significant_.size() < significantLimit) {
    significant_ += "0123456789abcdef"[digit];
  } else if (digit != 0) {
    droppedNonZero_ = true;
  }
}

void LongNumberText::addExponentDigit(unsigned digit) {
  exponent_ = std::min(exponent_ * 10 + static_cast<std::int64_t>(digit), exponentCeiling);
}

void LongNumberText::feed(char c) {
  unsigned digit = 0;
  const bool exponentMark = hexadecimal_ ? (c == 'p' || c == 'P') : (c == 'e' || c == 'E');
  switch (stage_) {
    case Stage::sign:
      stage_ = Stage::first;
      if (c == '+' || c == '-') {
        negative_ = c == '-';
        return;
      }
      [[fallthrough]];
    case Stage::first:
      startsLikeANumber_ = (c >= '0' && c <= '9') || c == '.';
      if (c == '0') {
        addDigit(0, false);
        stage_ = Stage::afterLeadingZero;
      } else if (isDigit(c, digit)) {
        addDigit(digit, false);
        stage_ = Stage::integer;
      } else {
        stage_ = c == '.' ? Stage::afterLeadingPoint : Stage::done;
      }
      return;
    case Stage::afterLeadingZero:
      if (c == 'x' || c == 'X') {
        stage_ = Stage::afterHexMark;
        return;
      }
      stage_ = Stage::integer;
      break;  // handled as a character of the integer part
    case Stage::afterHexMark:
      // The "0" before the x was a leading zero: it left no trace but hasDigits_.
      hexadecimal_ = true;
      if (isDigit(c, digit)) {
        addDigit(digit, false);
        stage_ = Stage::integer;
      } else {
        hexadecimal_ = false;
        stage_ = c == '.' ? Stage::afterHexPoint : Stage::done;  // else the number was the "0"
      }
      return;
    case Stage::afterHexPoint:
      hexadecimal_ = true;
      if (isDigit(c, digit)) {
        addDigit(digit, true);
        stage_ = Stage::fraction;
      } else {
        hexadecimal_ = false;
        stage_ = Stage::done;
      }
      return;
    case Stage::afterLeadingPoint:
      if (isDigit(c, digit)) {
        addDigit(digit, true);
        stage_ = Stage::fraction;
      } else {
        stage_ = Stage::done;
      }
      return;
    default:
      break;
  }
  switch (stage_) {
    case Stage::integer:
    case Stage::fraction:
      if (isDigit(c, digit)) {
        addDigit(digit, stage_ == Stage::fraction);
      } else if (c == '.' && stage_ == Stage::integer) {
        stage_ = Stage::fraction;
      } else {
        stage_ = exponentMark ? Stage::exponentMark : Stage::done;
      }
      return;
    case Stage::exponentMark:
      if (c == '+' || c == '-') {
        exponentNegative_ = c == '-';
        stage_ = Stage::exponentSign;
        return;
      }
      [[fallthrough]];
    case Stage::exponentSign:
      if (c >= '0' && c <= '9') {
        addExponentDigit(static_cast<unsigned>(c - '0'));
        stage_ = Stage::exponent;
      } else {
        stage_ = Stage::done;
      }
      return;
    case Stage::exponent:
      if (c >= '0' && c <= '9') {
        addExponentDigit(static_cast<unsigned>(c - '0'));
      } else {
        stage_ = Stage::done;
      }
      return;
    default:
      return;
  }
}

std::string LongNumberText::text() const {
  if (!hasDigits_) return "";
  std::string result = negative_ ? "-" : "";
  // Zero digits make zero, whatever the exponent, and never a range error.
  if (significant_.empty()) return result + "0";
  // A mark that no digit followed left the exponent at 0, as strtof ignores it.
  const std::int64_t exponent = exponentNegative_ ? -exponent_ : exponent_;
  // A hexadecimal digit is four binary places; the binary exponent counts those.
  const std::int64_t scale = hexadecimal_ ? 4 * pointPosition_ + exponent : pointPosition_ + exponent;
  result += hexadecimal_ ? "0x0." : "0.";
  result += significant_;
  if (droppedNonZero_) result += '1';
  result += hexadecimal_ ? 'p' : 'e';
  result += std::to_string(scale);
  return result;
}

}  // namespace mcmerge
