#include "report/wet_share.h"

#include <charconv>

namespace mcmerge {

std::optional<unsigned> parseWetLimit(std::string_view text) {
  unsigned limit = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, limit);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  if (limit < lowestWetLimit || limit > highestWetLimit) return std::nullopt;
  return limit;
}

std::size_t firstWetBin(unsigned wetLimit) {
  // Bin 0 holds everything below 9 %, bin k the values from k + 8 to k + 9.
  return wetLimit - (lowestWetLimit - 1);
}

std::uint64_t wetBoards(const SummaryRecord& summary, unsigned wetLimit) {
  std::uint64_t wet = 0;
  for (std::size_t bin = firstWetBin(wetLimit); bin < summary.histogram.size(); ++bin) wet += summary.histogram[bin];
  return wet;
}

double wetShare(const SummaryRecord& summary, unsigned wetLimit) {
  if (summary.boardCount == 0) return 0.0;
  return static_cast<double>(wetBoards(summary, wetLimit)) / static_cast<double>(summary.boardCount);
}

}  // namespace mcmerge
