#include "data/board_value_reader.h"

namespace mcmerge {

bool BoardValueReader::acceptToken() {
  float value = 0.0f;
  if (!token_.convert(value)) {
    stopped_ = true;
    return false;
  }
  ++valuesAccepted_;
  accept_(value);
  token_.clear();
  return true;
}

bool BoardValueReader::feed(std::string_view piece) {
  if (stopped_) return false;
  if (inFirstLine_) {
    const std::size_t lineEnd = piece.find('\n');
    if (lineEnd == std::string_view::npos) return true;
    piece.remove_prefix(lineEnd + 1);
    inFirstLine_ = false;
  }
  for (std::size_t comma = piece.find(','); comma != std::string_view::npos; comma = piece.find(',')) {
    token_.append(piece.substr(0, comma));
    piece.remove_prefix(comma + 1);
    if (!acceptToken()) return false;
  }
  token_.append(piece);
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
