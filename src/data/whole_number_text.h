#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace mcmerge {

/// The whole number `text` states in decimal digits alone (no sign, no blank,
/// no fraction, nothing after), when it lies from `lowest` to `highest`;
/// nothing otherwise. Every number an operator types or a summary holds is
/// read so: a stray character refuses the value rather than being ignored.
std::optional<std::uint64_t> wholeNumberText(std::string_view text, std::uint64_t lowest = 0,
                                             std::uint64_t highest = std::numeric_limits<std::uint64_t>::max());

}  // namespace mcmerge
