/*
 * Checks when a run is marked wet, dry or both, and which texts are accepted as a dry limit. Runs
 * are built from board counts and a freely stated average, so that share and average can be moved
 * to their limits separately.
 */
#include "report/run_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace mcmerge {
namespace {

// `boards` boards, `wet` of them at 20 %, the rest at 12 %, stating `average`.
SummaryRecord runOf(std::uint64_t boards, std::uint64_t wet, double average) {
  // Bin 0 is below 9 %, so a whole percent from 9 to 23 is found at that percent less 8. The
  // average is not derived from the bins. wet must not exceed boards, or the unsigned difference
  // wraps around.
  SummaryRecord summary;
  summary.boardCount = boards;
  summary.histogram[12 - 8] = boards - wet;
  summary.histogram[20 - 8] = wet;
  summary.average = average;
  return summary;
}

TEST(RunMarks, WetByShareOrAverageDryByAverageAtTheirEdges) {
  struct MarkCase {
    const char* label;
    SummaryRecord summary;
    RunLimits limits;
    const char* words;
  };
  // Wet includes its limit and dry does not: 19 of 100 boards at a limit of 19 is wet, an average
  // of 8.0 at a dry limit of 8 is unmarked. A run without boards has no mark even though its
  // average of 0.0 is below 8.
  const MarkCase cases[] = {
      {"share just below the limit", runOf(100, 18, 13.0), {19, std::nullopt}, ""},
      {"share exactly at the limit", runOf(100, 19, 13.0), {19, std::nullopt}, "wet"},
      {"average exactly at the limit, few wet boards", runOf(100, 1, 19.0), {19, std::nullopt}, "wet"},
      {"average just below the limit", runOf(100, 1, 18.99), {19, std::nullopt}, ""},
      {"a lower wet limit counts more boards wet", runOf(100, 0, 13.0), {12, std::nullopt}, "wet"},
      {"average exactly at the dry limit is not over-dried", runOf(100, 0, 8.0), {19, 8}, ""},
      {"average below the dry limit", runOf(100, 0, 7.99), {19, 8}, "dry"},
      {"no dry limit, no dry mark", runOf(100, 0, 2.0), {19, std::nullopt}, ""},
      {"very wet and very dry boards", runOf(100, 30, 7.5), {19, 8}, "wet dry"},
      {"no boards", runOf(0, 0, 0.0), {19, 8}, ""},
      {"an average that is no number", runOf(100, 0, std::nan("")), {19, 8}, ""},
  };
  for (const MarkCase& c : cases) EXPECT_EQ(markWords(marksOf(c.summary, c.limits)), c.words) << c.label;
}

TEST(RunMarks, DryLimitIsAWholePercentFromOneTo23) {
  EXPECT_EQ(parseDryLimit("1"), 1u);
  EXPECT_EQ(parseDryLimit("23"), 23u);
  // The whole text must be digits: a sign, a space, a fraction or a percent sign refuses it.
  for (const char* refused : {"0", "24", "8.5", "-8", "", " 8", "8%"}) EXPECT_EQ(parseDryLimit(refused), std::nullopt) << refused;
}

}  // namespace
}  // namespace mcmerge
