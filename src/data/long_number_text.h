#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mcmerge {

/// The digits of a long number, shortened to a text of the same value. Beyond
/// the first `significantLimit` significant digits only one thing can still
/// change how the number rounds to single precision: whether any of the rest is
/// not zero. Every float, and every midpoint between two neighbouring floats,
/// has fewer significant digits than that limit (at most 114 decimal ones), so
/// a number that continues past the limit can be cut there with one non-zero
/// digit appended without leaving the interval between two such points. The
/// text it gives converts exactly as the whole number does, error included: a
/// number too large for a float is out of range, and so, like every value that
/// is not finite, cannot be read.
class LongNumberText {
 public:
  static constexpr std::size_t significantLimit = 200;

  void feed(char c);
  /// Whether the first character after an optional sign was a digit or a point:
  /// then this class, and nothing else, knows the number.
  bool startsLikeANumber() const { return startsLikeANumber_; }
  /// The shortened number, or "" when no number begins the text.
  std::string text() const;

 private:
  enum class Stage {
    sign,
    first,
    afterLeadingZero,  // "0": maybe the start of "0x"
    afterHexMark,      // "0x": hexadecimal only if a digit follows
    afterHexPoint,     // "0x.": likewise
    integer,
    afterLeadingPoint,  // ".": a number only if a digit follows
    fraction,
    exponentMark,
    exponentSign,
    exponent,
    done,
  };

  void addDigit(unsigned digit, bool inFraction);
  void addExponentDigit(unsigned digit);
  bool isDigit(char c, unsigned& digit) const;

  Stage stage_ = Stage::sign;
  bool startsLikeANumber_ = false;
  bool negative_ = false;
  bool hexadecimal_ = false;
  bool hasDigits_ = false;
  std::string significant_;         // leading zeros dropped
  bool droppedNonZero_ = false;     // a non-zero digit beyond the limit
  std::int64_t pointPosition_ = 0;  // value = 0.significant_ x base^pointPosition_
  bool exponentNegative_ = false;
  std::int64_t exponent_ = 0;  // saturates far beyond any float's range
};

}  // namespace mcmerge
