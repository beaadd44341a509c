#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "data/summary_record.h"

namespace mcmerge {

/// The moisture at or above which a board counts as wet, in whole percent. The
/// histogram's bins are whole percents, so the share of wet boards is exact.
constexpr unsigned defaultWetLimit = 19;
constexpr unsigned lowestWetLimit = 9;
constexpr unsigned highestWetLimit = 24;

/// The wet limit `text` states: a whole number from 9 to 24, nothing else.
std::optional<unsigned> parseWetLimit(std::string_view text);

/// The index of the first histogram bin that counts as wet at `wetLimit`.
std::size_t firstWetBin(unsigned wetLimit);

/// The boards at or above `wetLimit` percent. The last bin also holds boards
/// whose value was negative or not a number, as the summary counts them.
std::uint64_t wetBoards(const SummaryRecord& summary, unsigned wetLimit);

/// wetBoards as a share of all boards, from 0 to 1; 0 without boards.
double wetShare(const SummaryRecord& summary, unsigned wetLimit);

}  // namespace mcmerge
