#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "data/board_value_token.h"

namespace mcmerge {

enum class ReadEnd {
  complete,         // the end of the file was reached
  unreadableValue,  // a token held no number, one out of single-precision range, or one not finite
};

struct ReadOutcome {
  ReadEnd end = ReadEnd::complete;
  std::uint64_t valuesAccepted = 0;
};

/// Reads the board values of one data file from its content, handed over in
/// pieces of any size as they are read: the first line is skipped; after it,
/// only commas separate values, so a line break is part of a token. Each value
/// is handed to `accept` as it is converted. Reading stops at the first token
/// that does not convert; a last token of white space alone (a trailing comma)
/// ends the file normally. Knows nothing of where the pieces come from.
class BoardValueReader {
 public:
  explicit BoardValueReader(std::function<void(float)> accept) : accept_(std::move(accept)) {}

  /// Takes the next piece of the content. Returns false once a value could
  /// not be read: the rest of the file is then of no use.
  bool feed(std::string_view piece);

  /// Ends the reading at the end of the content and says how it ended.
  ReadOutcome finish();

  std::uint64_t valuesAccepted() const { return valuesAccepted_; }

 private:
  bool acceptToken();
  void acceptValue(float value);
  const char* readWholeShortToken(const char* at, const char* end);

  std::function<void(float)> accept_;
  bool inFirstLine_ = true;
  bool stopped_ = false;
  std::uint64_t valuesAccepted_ = 0;
  // A token is only needed until it is converted, and it is kept in bounded
  // memory, so a file of one endless token cannot exhaust it.
  BoardValueToken token_;
};

/// The same reading over a whole content at once.
ReadOutcome readBoardValues(std::string_view content, const std::function<void(float)>& accept);

}  // namespace mcmerge
