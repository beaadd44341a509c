#include "report/sparkline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mcmerge {
namespace {

// U+2581 to U+2588, lower one eighth block to full block.
constexpr const char* blocks[] = {"\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};

}  // namespace

std::string sparkline(const MoistureHistogram& histogram) {
  const std::uint64_t largest = *std::max_element(histogram.begin(), histogram.end());
  std::string line;
  for (const std::uint64_t count : histogram) {
    // An empty bin is a space and any other at least the lowest block, so that
    // the one wet board in a charge of a thousand shows, and a bin with none
    // never looks like one with a few.
    if (count == 0) {
      line += ' ';
      continue;
    }
    const double eighths = std::ceil(8.0 * static_cast<double>(count) / static_cast<double>(largest));
    line += blocks[std::clamp(static_cast<int>(eighths), 1, 8) - 1];
  }
  return line;
}

}  // namespace mcmerge
