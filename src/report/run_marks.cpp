#include "report/run_marks.h"

#include "data/whole_number_text.h"

namespace mcmerge {

std::optional<unsigned> parseDryLimit(std::string_view text) {
  const std::optional<std::uint64_t> limit = wholeNumberText(text, lowestDryLimit, highestDryLimit);
  if (!limit) return std::nullopt;
  return static_cast<unsigned>(*limit);
}

RunMarks marksOf(const SummaryRecord& summary, const RunLimits& limits) {
  RunMarks marks;
  if (summary.boardCount == 0) return marks;
  // In whole numbers, so that a share of exactly the limit counts, as a
  // quotient in floating point might not.
  const bool wetShareAtLimit = wetBoards(summary, limits.wet) * 100 >= std::uint64_t{limits.wet} * summary.boardCount;
  marks.wet = wetShareAtLimit || summary.average >= limits.wet;
  marks.dry = limits.dry.has_value() && summary.average < *limits.dry;
  return marks;
}

std::string markWords(RunMarks marks) {
  if (marks.wet && marks.dry) return "wet dry";
  if (marks.wet) return "wet";
  if (marks.dry) return "dry";
  return "";
}

}  // namespace mcmerge
