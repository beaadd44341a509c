#include "data/whole_number_text.h"

#include <charconv>

namespace mcmerge {

std::optional<std::uint64_t> wholeNumberText(std::string_view text, std::uint64_t lowest, std::uint64_t highest) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no sign and no blank for an unsigned number; it must use up the text.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < lowest || value > highest) return std::nullopt;
  return value;
}

}  // namespace mcmerge
