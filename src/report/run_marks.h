#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/summary_record.h"
#include "report/wet_share.h"

namespace mcmerge {

/// What a run is judged by: wet at the wet limit, and, when the operator
/// gives one, over-dried below the dry limit; both in whole percent.
struct RunLimits {
  unsigned wet = defaultWetLimit;
  std::optional<unsigned> dry;
};

constexpr unsigned lowestDryLimit = 1;
constexpr unsigned highestDryLimit = highestWetLimit - 1;

/// The dry limit `text` states: a whole number from 1 to 23, nothing else.
/// That it lies below the wet limit is for the caller to check.
std::optional<unsigned> parseDryLimit(std::string_view text);

/// Why a run needs a look. A run is wet when its average moisture, or its
/// share of wet boards in percent, is at the wet limit or above: a few very
/// wet boards hide in a dry average. It is over-dried when its average is
/// below the dry limit. A charge of very wet and very dry boards can be both.
/// A run without boards is neither.
struct RunMarks {
  bool wet = false;
  bool dry = false;
};

RunMarks marksOf(const SummaryRecord& summary, const RunLimits& limits);

/// The marks as words for a CSV field: "wet", "dry", "wet dry" or nothing.
std::string markWords(RunMarks marks);

}  // namespace mcmerge
