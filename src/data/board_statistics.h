#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mcmerge {

/// Board counts by whole-number moisture: bin 0 below 9, bin k from k + 8 to
/// below k + 9, bin 16 for 24 and above, negative values and not-a-number.
using MoistureHistogram = std::array<std::uint64_t, 17>;

/// The bin of `value` in a MoistureHistogram.
std::size_t moistureBin(float value);

/// The accumulator of one summary. All arithmetic is single precision in the
/// order the values were accepted, because the summary file prints the exact
/// digits that this order gives.
struct BoardStatistics {
  std::uint64_t boardCount = 0;
  float sum = 0.0f;
  float sumOfSquares = 0.0f;
  std::vector<float> values;  // kept for the second pass of the deviation
  MoistureHistogram histogram{};

  void addBoardValue(float value);
  /// sum / boardCount; 0 without boards.
  float average() const;
  /// The population standard deviation over `values`; 0 without boards.
  float standardDeviation() const;
};

}  // namespace mcmerge
