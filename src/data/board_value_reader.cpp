#include "data/board_value_reader.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "data/board_value_token.h"

namespace mcmerge {
namespace {

// The reading proper, over any source of chunks: `nextChunk` sets the next piece
// of the file and returns false at its end or on an error, which it stores.
template <class NextChunk>
ReadOutcome readValues(NextChunk nextChunk, const std::function<void(float)>& accept) {
  ReadOutcome outcome;
  bool inFirstLine = true;
  // A token is only needed until it is converted, and it is kept in bounded
  // memory, so a file of one endless token cannot exhaust it.
  BoardValueToken token;
  std::string_view chunk;
  std::error_code error;
  auto acceptToken = [&]() {
    float value = 0.0f;
    if (!token.convert(value)) return false;
    ++outcome.valuesAccepted;
    accept(value);
    token.clear();
    return true;
  };

  while (nextChunk(chunk, error)) {
    if (inFirstLine) {
      const std::size_t lineEnd = chunk.find('\n');
      if (lineEnd == std::string_view::npos) continue;
      chunk.remove_prefix(lineEnd + 1);
      inFirstLine = false;
    }
    for (std::size_t comma = chunk.find(','); comma != std::string_view::npos; comma = chunk.find(',')) {
      token.append(chunk.substr(0, comma));
      chunk.remove_prefix(comma + 1);
      if (!acceptToken()) {
        outcome.end = ReadEnd::unreadableValue;
        return outcome;
      }
    }
    token.append(chunk);
  }
  if (error) {
    outcome.end = ReadEnd::readFailed;
    outcome.error = error;
    return outcome;
  }
  // The last token ends at the end of the file; a trailing comma leaves only
  // a line break there, which is no value and no fault.
  if (!token.isBlank() && !acceptToken()) outcome.end = ReadEnd::unreadableValue;
  return outcome;
}

}  // namespace

bool convertBoardValue(const char* token, float& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtof(token, &end);
  return end != token && errno != ERANGE && std::isfinite(value);
}

ReadOutcome readBoardValues(fs::InputFile& file, const std::function<void(float)>& accept) {
  std::array<char, 1 << 16> buffer;
  return readValues(
      [&](std::string_view& chunk, std::error_code& error) {
        const std::size_t count = file.read(buffer.data(), buffer.size(), error);
        chunk = std::string_view(buffer.data(), count);
        return count > 0;
      },
      accept);
}

ReadOutcome readBoardValues(std::string_view content, const std::function<void(float)>& accept) {
  bool delivered = false;
  return readValues(
      [&](std::string_view& chunk, std::error_code&) {
        chunk = delivered ? std::string_view{} : content;
        delivered = true;
        return !chunk.empty();
      },
      accept);
}

}  // namespace mcmerge
