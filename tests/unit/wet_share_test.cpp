#include "report/wet_share.h"

#include <gtest/gtest.h>


#include "data/board_statistics.h"

namespace mcmerge {
namespace {

// One board in every bin, so each limit's count tells exactly which bins it takes.
SummaryRecord oneBoardPerBin() {
  SummaryRecord summary;
  summary.histogram.fill(1);
  summary.boardCount = summary.histogram.size();
  return summary;
}

TEST(WetShareTest, LimitTakesTheBinsFromItsOwnPercentUp) {
  const SummaryRecord summary = oneBoardPerBin();
  EXPECT_EQ(wetBoards(summary, 9), 16u);   // all but "below 9"
  EXPECT_EQ(wetBoards(summary, 19), 6u);   // 19, 20, 21, 22, 23 and "24 and above"
  EXPECT_EQ(wetBoards(summary, 24), 1u);   // "24 and above" alone
  EXPECT_DOUBLE_EQ(wetShare(summary, 19), 6.0 / 17.0);
}

TEST(WetShareTest, AgreesWithTheBinOfTheLimitItself) {
  // A board at exactly the limit is wet, one just below it is not.
  for (unsigned limit = lowestWetLimit; limit <= highestWetLimit; ++limit) {
    EXPECT_EQ(firstWetBin(limit), moistureBin(static_cast<float>(limit))) << limit;
    EXPECT_LT(moistureBin(static_cast<float>(limit) - 0.01f), firstWetBin(limit)) << limit;
  }
}

TEST(WetShareTest, NoBoardsIsNoShare) { EXPECT_EQ(wetShare(SummaryRecord{}, 19), 0.0); }

TEST(WetShareTest, ParsesOnlyWholePercentsInRange) {
  EXPECT_EQ(parseWetLimit("9"), 9u);
  EXPECT_EQ(parseWetLimit("24"), 24u);
  for (const char* refused : {"", "8", "25", "19.5", "+19", "-19", " 19", "19 ", "019x", "99999999999"}) {
    EXPECT_EQ(parseWetLimit(refused), std::nullopt) << '"' << refused << '"';
  }
}

}  // namespace
}  // namespace mcmerge
