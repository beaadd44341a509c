#pragma once

#include <string>

#include "data/board_statistics.h"
#include "report/character_set.h"

namespace mcmerge {

/// The histogram as one line of characters, one per bin (below 9 %, each
/// whole percent from 9 to 23, 24 % and above); an empty bin is a space. In
/// UTF-8 the largest bin is a full block and every other bin as high as its
/// share of the largest, rounded up to the next eighth; in ASCII the nine
/// characters ".:-=+*#%@" stand for ninths the same way, "@" the largest.
std::string sparkline(const MoistureHistogram& histogram, CharacterSet characters);

}  // namespace mcmerge
