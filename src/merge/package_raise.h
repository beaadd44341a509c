#pragma once

#include <vector>

#include "data/data_file_name.h"

namespace mcmerge {

/// The names a data file may take when its own name is taken in the merge
/// directory, in the order they are tried: its package number raised by 200,
/// 400, 600 and 800, counted modulo 1000 so that every name keeps three package
/// digits, and never 000, which is the summary's. `dataFile` must name a
/// package other than 000.
std::vector<DataFileName> raisedNameCandidates(const DataFileName& dataFile);

}  // namespace mcmerge
