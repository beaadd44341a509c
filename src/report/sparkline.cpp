#include "report/sparkline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace mcmerge {
namespace {

// U+2581 to U+2588, lower one eighth block to full block.
constexpr const char* blocks[] = {"\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};
// From light to dense, for a terminal that shows ASCII only.
constexpr const char* asciiLevels[] = {".", ":", "-", "=", "+", "*", "#", "%", "@"};

}  // namespace

std::string sparkline(const MoistureHistogram& histogram, CharacterSet characters) {
  const std::span<const char* const> levels =
      characters == CharacterSet::utf8 ? std::span<const char* const>(blocks) : std::span<const char* const>(asciiLevels);
  const int levelCount = static_cast<int>(levels.size());
  const std::uint64_t largest = *std::max_element(histogram.begin(), histogram.end());
  std::string line;
  for (const std::uint64_t count : histogram) {
    // An empty bin is a space and any other at least the lowest level, so that
    // the one wet board in a charge of a thousand shows, and a bin with none
    // never looks like one with a few.
    if (count == 0) {
      line += ' ';
      continue;
    }
    const double steps = std::ceil(levelCount * static_cast<double>(count) / static_cast<double>(largest));
    line += levels[static_cast<std::size_t>(std::clamp(static_cast<int>(steps), 1, levelCount) - 1)];
  }
  return line;
}

}  // namespace mcmerge
