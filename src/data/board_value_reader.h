#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <system_error>

#include "fs/fs_ops.h"

namespace mcmerge {

enum class ReadEnd {
  complete,          // the end of the file was reached
  unreadableValue,   // a token held no number, one out of single-precision range, or one not finite
  readFailed,        // the system reported an error while reading
};

struct ReadOutcome {
  ReadEnd end = ReadEnd::complete;
  std::uint64_t valuesAccepted = 0;
  std::error_code error;  // set for readFailed
};

/// Converts one token as strtof does in the C locale: leading white space
/// skipped, the longest number taken, the rest ignored. Returns false when no
/// number begins the token, the value is out of single-precision range, or it
/// is not finite (any spelling of not-a-number or infinity): a summary has no
/// room for those, so they count as values that cannot be read.
bool convertBoardValue(const char* token, float& value);

/// Reads the board values of a data file: the first line is skipped; after it,
/// only commas separate values, so a line break is part of a token. Each value
/// is handed to `accept` as it is converted. Reading stops at the first token
/// that does not convert; a last token of white space alone (a trailing comma)
/// ends the file normally.
ReadOutcome readBoardValues(fs::InputFile& file, const std::function<void(float)>& accept);

/// The same reading over text already in memory.
ReadOutcome readBoardValues(std::string_view content, const std::function<void(float)>& accept);

}  // namespace mcmerge
