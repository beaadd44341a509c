#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "reference_board_reader.h"

namespace mcmerge::test {

/// What a data file's values give, worked out apart from the tool: the plain
/// reading, then the figures in double precision, the wet boards by value.
struct ReferenceFigures {
  std::uint64_t boards = 0;
  double average = 0;
  double deviation = 0;
  std::uint64_t wet = 0;
};

/// The figures of `values`; a board is wet at `wetLimit` percent or above,
/// and so is one below zero or not a number, as the summary counts them.
inline ReferenceFigures referenceFiguresOf(const std::vector<float>& values, unsigned wetLimit = 19) {
  ReferenceFigures figures;
  figures.boards = values.size();
  if (values.empty()) return figures;
  double sum = 0;
  for (const float value : values) sum += value;
  figures.average = sum / static_cast<double>(values.size());
  double squares = 0;
  for (const float value : values) squares += (value - figures.average) * (value - figures.average);
  figures.deviation = std::sqrt(squares / static_cast<double>(values.size()));
  for (const float value : values)
    if (value >= static_cast<float>(wetLimit) || std::isnan(value) || value < 0) ++figures.wet;
  return figures;
}

inline ReferenceFigures referenceFigures(std::string_view content, unsigned wetLimit = 19) {
  return referenceFiguresOf(referenceBoardValues(content), wetLimit);
}

}  // namespace mcmerge::test
