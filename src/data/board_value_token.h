#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "data/long_number_text.h"

namespace mcmerge {

/// The text of one value token, gathered piece by piece, kept in bounded memory
/// however long the token is, and converted exactly as convertBoardValue
/// converts the whole token: as strtof in the C locale, leading white space
/// skipped, the longest number taken, whatever follows (from a NUL on, all of
/// it) ignored, and a value that is not finite refused.
class BoardValueToken {
 public:
  /// At least 16 characters are always kept verbatim, enough for every
  /// spelling of infinity and not-a-number; `keptLimit` may raise that.
  explicit BoardValueToken(std::size_t keptLimit = 256);

  void append(std::string_view text);
  /// Whether the token holds white space only, or nothing.
  bool isBlank() const { return !sawNonBlank_; }
  /// False when no number begins the token, its value is out of range, or it
  /// is not finite: not-a-number and infinity, with a payload or trailing text
  /// of any length, cannot be read.
  bool convert(float& value) const;
  void clear();

 private:
  enum class LongForm { none, number };

  void startLongForm();
  void feedLongForm(char c);

  std::size_t keptLimit_;
  std::string kept_;  // the token from its first non-blank character, up to the limit
  bool overflowed_ = false;
  bool sawNonBlank_ = false;
  bool endedAtNul_ = false;
  LongForm longForm_ = LongForm::none;
  LongNumberText longNumber_;
};

}  // namespace mcmerge
