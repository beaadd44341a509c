/*
 * Splits one summary line into comma-separated fields and turns them into a SummaryRecord, or into
 * the reason it is refused. Checks run from the coarse to the fine: line end, number of fields,
 * each field in turn, and last the sum of the bins. The reader stops at the first problem, so
 * later steps may index fields the earlier ones have proved to exist. Field positions come from
 * the two constants below, which the reader and the naming of fields share.
 */
#include "data/summary_record_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "data/whole_number_text.h"

namespace mcmerge {
namespace {

// Field 0 is the board count and the two fields after the bins hold 000. With 17 bins the figures
// start at 1 + 17 + 2 = 20 and fill fields 20 to 23.
constexpr std::size_t firstBinField = 1;
constexpr std::size_t firstFigureField = firstBinField + MoistureHistogram().size() + 2;

// An empty text is refused, so ".500000", with nothing before the point, is no figure.
bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "%.6f" of a float: digits, a point, six decimals, a minus for a negative
// figure; "inf" for a sum that overflowed single precision. Not-a-number never
// gets into a summary: such a board value ends the reading of its file.
std::optional<double> sixDecimalFigure(std::string_view text) {
  const std::string_view magnitude = text.starts_with('-') ? text.substr(1) : text;
  // The shape is checked first because from_chars alone would also take "1e5", "nan" or
  // "infinity".
  if (magnitude != "inf") {
    const std::size_t point = magnitude.find('.');
    // The missing point is tested first, as the arithmetic on its position needs one. For
    // "12.500000" the point is at 2 and 9 - 2 - 1 leaves six decimals.
    if (point == std::string_view::npos || !allDigits(magnitude.substr(0, point)) ||
        magnitude.size() - point - 1 != 6 || !allDigits(magnitude.substr(point + 1)))
      return std::nullopt;
  }
  double value = 0.0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
  return value;
}

SummaryRecordReading refused(std::string problem) { return {std::nullopt, std::move(problem)}; }

// Reasons are built in steps: GCC 12 warns wrongly (-Wrestrict) about long
// chains of + that start with a literal.
std::string fieldProblem(std::size_t index, const char* what) {
  std::string problem = "field ";
  problem += std::to_string(index + 1);
  problem += " (";
  problem += summaryFieldName(index);
  problem += ") ";
  problem += what;
  return problem;
}

}  // namespace

// Empty fields are kept: "a,,b" gives three, and an empty line gives one. The views point into the
// caller's text, which must outlive them.
std::vector<std::string_view> summaryFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

std::string summaryFieldName(std::size_t index) {
  if (index == 0) return "board count";
  if (index == firstBinField) return "bin below 9 %";
  // Field 2 is "bin 9 %" and field 16 is "bin 23 %".
  if (index < firstBinField + 16) return "bin " + std::to_string(index + 7) + " %";
  if (index == firstBinField + 16) return "bin 24 % and above";
  if (index < firstFigureField) return "always 000";
  const char* const figures[] = {"standard deviation", "average", "sum", "sum of squares"};
  return figures[index - firstFigureField];
}

SummaryRecordReading readSummaryRecord(std::string_view text) {
  if (text.empty()) return refused("the file is empty");
  if (!text.ends_with("\r\n")) return refused("the line does not end in CR LF");
  const std::string_view line = text.substr(0, text.size() - 2);
  // The final CR LF is already cut off, so a line end found here means a second line, even an
  // empty one.
  if (line.find_first_of("\r\n") != std::string_view::npos) return refused("the file holds more than one line");
  const std::vector<std::string_view> fields = summaryFields(line);
  if (fields.size() != summaryFieldCount) {
    std::string problem = "the line has ";
    problem += std::to_string(fields.size());
    problem += " fields, not 24";
    return refused(std::move(problem));
  }

  SummaryRecord record;
  const std::optional<std::uint64_t> boards = wholeNumberText(fields[0]);
  if (!boards) return refused(fieldProblem(0, "is not a whole number"));
  record.boardCount = *boards;
  std::uint64_t binTotal = 0;
  bool totalOverflows = false;
  for (std::size_t bin = 0; bin < record.histogram.size(); ++bin) {
    const std::size_t index = firstBinField + bin;
    // "0012" and "12345" pass, "12" does not.
    const std::optional<std::uint64_t> count = fields[index].size() >= 4 ? wholeNumberText(fields[index]) : std::nullopt;
    if (!count) return refused(fieldProblem(index, "is not a count of four digits or more"));
    record.histogram[bin] = *count;
    // Tested before the addition, which may wrap around. The refusal waits until every field is
    // read, so a malformed field is named first.
    totalOverflows = totalOverflows || *count > std::numeric_limits<std::uint64_t>::max() - binTotal;
    binTotal += *count;
  }
  for (std::size_t index = firstFigureField - 2; index < firstFigureField; ++index) {
    if (fields[index] != "000") return refused(fieldProblem(index, "is not 000"));
  }
  // The order must match the names in summaryFieldName.
  double* const figures[] = {&record.standardDeviation, &record.average, &record.sum, &record.sumOfSquares};
  for (std::size_t figure = 0; figure < 4; ++figure) {
    const std::size_t index = firstFigureField + figure;
    const std::optional<double> value = sixDecimalFigure(fields[index]);
    if (!value) return refused(fieldProblem(index, "is not a figure with six decimals"));
    *figures[figure] = *value;
  }
  if (totalOverflows || binTotal != record.boardCount) return refused("bins do not add up to the board count");
  return {record, {}};
}

}  // namespace mcmerge
