/*
 * Turns a wet limit in percent into a histogram bin and sums the boards from there up.
 */
#include "report/wet_share.h"

#include "data/whole_number_text.h"

namespace mcmerge {

std::optional<unsigned> parseWetLimit(std::string_view text) {
  const std::optional<std::uint64_t> limit = wholeNumberText(text, lowestWetLimit, highestWetLimit);
  if (!limit) return std::nullopt;
  return static_cast<unsigned>(*limit);
}

// A limit of 19 gives bin 11, which starts at 19 %, and 24 gives bin 16. Below 8 the unsigned
// subtraction would wrap round, so the limit must lie in the range parseWetLimit accepts.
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
  // Avoids dividing zero by zero, which would give NaN.
  if (summary.boardCount == 0) return 0.0;
  return static_cast<double>(wetBoards(summary, wetLimit)) / static_cast<double>(summary.boardCount);
}

}  // namespace mcmerge
