#pragma once

#include <string>

#include "data/board_statistics.h"

namespace mcmerge {

/// The histogram as one line of UTF-8 block characters, one per bin (below
/// 9 %, each whole percent from 9 to 23, 24 % and above): the largest bin a
/// full block, every other bin as high as its share of the largest, rounded
/// up to the next eighth; an empty bin is a space.
std::string sparkline(const MoistureHistogram& histogram);

}  // namespace mcmerge
