#include "data/board_statistics.h"

#include <cmath>

namespace mcmerge {

std::size_t moistureBin(float value) {
  const float wholePart = std::floor(value);
  if (std::isnan(value) || wholePart < 0.0f || wholePart >= 24.0f) return 16;
  if (wholePart <= 8.0f) return 0;
  return static_cast<std::size_t>(wholePart) - 8;
}

void BoardStatistics::addBoardValue(float value) {
  ++boardCount;
  sum += value;
  sumOfSquares += value * value;
  values.push_back(value);
  ++histogram[moistureBin(value)];
}

float BoardStatistics::average() const {
  if (boardCount == 0) return 0.0f;
  return sum / static_cast<float>(boardCount);
}

float BoardStatistics::standardDeviation() const {
  if (boardCount == 0) return 0.0f;
  const float mean = average();
  float squaredDeviations = 0.0f;
  for (const float value : values) {
    const float deviation = value - mean;
    // The correctly rounded square: the C library's powf(d, 2) may be one unit
    // off in the last place, and only in unoptimised builds, which would make
    // Debug and Release print different sixth decimals.
    squaredDeviations += deviation * deviation;
  }
  return std::sqrt(squaredDeviations / static_cast<float>(boardCount));
}

}  // namespace mcmerge
