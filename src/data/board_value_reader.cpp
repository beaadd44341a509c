#include "data/board_value_reader.h"

#include <cstring>

#include "data/board_value_conversion.h"

namespace mcmerge {
namespace {

// White space as strtof skips it in the C locale.
bool isWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* skipWhiteSpace(const char* at, const char* end) {
  while (at != end && isWhiteSpace(*at)) ++at;
  return at;
}

}  // namespace

void BoardValueReader::acceptValue(float value) {
  ++valuesAccepted_;
  accept_(value);
}

bool BoardValueReader::acceptToken() {
  float value = 0.0f;
  if (!token_.convert(value)) {
    stopped_ = true;
    return false;
  }
  acceptValue(value);
  token_.clear();
  return true;
}

// Nearly every token is a short decimal between blanks and a comma, all in one
// piece: it is read in place, without gathering its text first. Returns where
// the next token starts, or nullptr to leave the token to the general way.
const char* BoardValueReader::readWholeShortToken(const char* at, const char* end) {
  float value = 0.0f;
  const char* numberEnd = readShortDecimal(skipWhiteSpace(at, end), end, value);
  if (numberEnd == nullptr) return nullptr;
  const char* comma = skipWhiteSpace(numberEnd, end);
  if (comma == end || *comma != ',') return nullptr;
  acceptValue(value);
  return comma + 1;
}

bool BoardValueReader::feed(std::string_view piece) {
  if (stopped_) return false;
  if (inFirstLine_) {
    const std::size_t lineEnd = piece.find('\n');
    if (lineEnd == std::string_view::npos) return true;
    piece.remove_prefix(lineEnd + 1);
    inFirstLine_ = false;
  }
  const char* at = piece.data();
  const char* const end = at + piece.size();
  while (at != end) {
    // Only a token that began in this piece can be read in place: one that
    // began in an earlier piece has its start in token_.
    if (token_.isBlank()) {
      if (const char* next = readWholeShortToken(at, end)) {
        at = next;
        continue;
      }
    }
    const auto* comma = static_cast<const char*>(std::memchr(at, ',', static_cast<std::size_t>(end - at)));
    if (comma == nullptr) {
      token_.append(std::string_view(at, static_cast<std::size_t>(end - at)));
      return true;
    }
    token_.append(std::string_view(at, static_cast<std::size_t>(comma - at)));
    at = comma + 1;
    if (!acceptToken()) return false;
  }
  return true;
}

ReadOutcome BoardValueReader::finish() {
  // The last token ends at the end of the file; a trailing comma leaves only
  // a line break there, which is no value and no fault.
  if (!stopped_ && !token_.isBlank()) acceptToken();
  return {stopped_ ? ReadEnd::unreadableValue : ReadEnd::complete, valuesAccepted_};
}

ReadOutcome readBoardValues(std::string_view content, const std::function<void(float)>& accept) {
  BoardValueReader reader(accept);
  reader.feed(content);
  return reader.finish();
}

}  // namespace mcmerge
