#pragma once

#include <functional>
#include <system_error>

#include "data/board_value_reader.h"
#include "fs/fs_ops.h"

namespace mcmerge {

/// How the reading of one data file ended: as the values let it, or, when the
/// system failed to read on, with `readError` set and the values before it kept.
struct BoardFileReading {
  ReadOutcome values;
  std::error_code readError;
};

/// Reads the board values of an open data file, piece by piece, as
/// BoardValueReader reads them; each value goes to `accept` as it is read.
BoardFileReading readBoardFile(fs::InputFile& file, const std::function<void(float)>& accept);

}  // namespace mcmerge
