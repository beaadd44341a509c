#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/summary_record.h"

namespace mcmerge {

/// The 24 comma-separated fields of a summary line.
constexpr std::size_t summaryFieldCount = 24;

/// The comma-separated fields of `line`, a summary line without its line end,
/// however many there are.
std::vector<std::string_view> summaryFields(std::string_view line);

/// What field `index` (0 for the first) of a summary line holds, in words:
/// "board count", "bin 19 %", "average", ...
std::string summaryFieldName(std::size_t index);

/// A summary file's text read as its record, or why it is none.
struct SummaryRecordReading {
  std::optional<SummaryRecord> record;
  /// Empty when `record` holds the figures.
  std::string problem;
};

/// Reads the text of a summary file as formatSummaryLine writes it, strictly:
/// one line ended by CR LF and nothing after it; 24 fields; the board count in
/// digits; each bin in four digits or more; "000" twice; each figure in digits,
/// a point and six decimals, a minus before it allowed, or inf as the C
/// library prints a sum beyond single precision; and the bins adding up to
/// the board count. A line without its CR LF is refused: the file may have
/// been cut short, and a figure cut short still reads as a number.
SummaryRecordReading readSummaryRecord(std::string_view text);

}  // namespace mcmerge
