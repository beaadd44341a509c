#include "data/board_value_token.h"

#include <algorithm>

#include "data/board_value_conversion.h"

namespace mcmerge {
namespace {

constexpr std::size_t minimumKept = 16;
// White space as strtof skips it in the C locale.
constexpr std::string_view whiteSpace = " \t\n\v\f\r";

}  // namespace

BoardValueToken::BoardValueToken(std::size_t keptLimit) : keptLimit_(std::max(keptLimit, minimumKept)) {}

void BoardValueToken::append(std::string_view text) {
  // Nothing after a NUL reaches the conversion, and the NUL already made the
  // token non-blank.
  if (endedAtNul_) return;
  if (kept_.empty() && !overflowed_) {
    // Leading white space, as strtof skips it.
    const std::size_t first = text.find_first_not_of(whiteSpace);
    if (first == std::string_view::npos) return;
    text.remove_prefix(first);
    sawNonBlank_ = true;
  }
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    endedAtNul_ = true;
    sawNonBlank_ = true;
    text = text.substr(0, nul);
  }
  if (!overflowed_) {
    const std::size_t room = keptLimit_ - kept_.size();
    kept_.append(text.substr(0, room));
    if (text.size() <= room) return;
    text.remove_prefix(room);
    overflowed_ = true;
    startLongForm();
  }
  for (const char c : text) feedLongForm(c);
}

// Decides, from the kept characters, whether the token is a number, whose end
// can lie arbitrarily far away, and reads the kept part of it. Anything else
// is a word, which is decided within the kept characters.
void BoardValueToken::startLongForm() {
  for (const char c : kept_) longNumber_.feed(c);
  if (longNumber_.startsLikeANumber()) longForm_ = LongForm::number;
}

void BoardValueToken::feedLongForm(char c) {
  if (longForm_ == LongForm::number) longNumber_.feed(c);
}

bool BoardValueToken::convert(float& value) const {
  if (longForm_ == LongForm::number) {
    const std::string shortened = longNumber_.text();
    if (shortened.empty()) {
      value = 0.0f;
      return false;
    }
    return convertBoardValue(shortened.c_str(), value);
  }
  // Short, or a word: the kept characters spell infinity or "nan" whole, and
  // neither is a value, however long a payload or text follows; any other word
  // is no number at all.
  return convertBoardValue(kept_.c_str(), value);
}

void BoardValueToken::clear() {
  kept_.clear();
  overflowed_ = false;
  sawNonBlank_ = false;
  endedAtNul_ = false;
  longForm_ = LongForm::none;
  longNumber_ = LongNumberText();
}

}  // namespace mcmerge
