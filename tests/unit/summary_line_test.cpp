/*
 * Checks the text of a summary line to the last digit: board count, 17 bins, two fields of zeros,
 * then deviation, average, sum and sum of squares, ended by CR LF. Most lines start from measured
 * values and go through BoardStatistics, so they fix its single-precision arithmetic as well as
 * the format.
 */
#include "data/summary_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/board_statistics.h"
#include "statistics_of.h"

namespace mcmerge {
namespace {

std::string lineFor(const BoardStatistics& statistics) {
  return formatSummaryLine(statistics, statistics.average(), statistics.standardDeviation());
}

struct LineCase {
  std::vector<float> values;
  std::string line;
};

TEST(SummaryLine, WorkedExamplesToTheLastDigit) {
  // For 12.3 and 11.0 the deviation is 0.65, half their difference, so the squares are divided by
  // the count and not by one less. Their sum prints as 23.299999 because it is a float. In the
  // second case -1.0 falls into the last bin, making 3 with 24.0 and 25.5. No values give zeros,
  // not a division by zero.
  const LineCase cases[] = {
      {{10.5f, 12.25f, 30.0f},
       "3,0000,0000,0001,0000,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0001,000,000,"
       "8.808928,17.583334,52.750000,1160.312500\r\n"},
      {{8.9f, 9.0f, 24.0f, 25.5f, -1.0f},
       "5,0001,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0003,000,000,"
       "10.056520,13.280001,66.400002,1387.459961\r\n"},
      {{12.3f, 11.0f},
       "2,0000,0000,0000,0001,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,000,000,"
       "0.650000,11.650000,23.299999,272.290009\r\n"},
      {{},
       "0,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,000,000,"
       "0.000000,0.000000,0.000000,0.000000\r\n"},
      // Squares rounded as powf(d, 2) rounds them would end the deviation in 9.
      {{9.97f, 25.3f, 29.07f},
       "3,0000,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0002,000,000,"
       "8.259888,21.446665,64.339996,1584.555664\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lineFor(statisticsOf(c.values)), c.line) << c.values.size() << " values, line " << c.line;
  }
}

TEST(SummaryLine, CountsKeepEveryDigitAndFloatsNeverTakeAnExponent) {
  BoardStatistics statistics;
  statistics.boardCount = 123456789012u;
  // Four digits are a minimum for a bin: 12345 keeps its five, and an empty bin is 0000. The board
  // count is not padded.
  statistics.histogram[0] = 12345;
  statistics.histogram[1] = 9999;
  statistics.histogram[2] = 10000;
  statistics.histogram[16] = 18446744073709551615u;
  statistics.sum = 1e20f;
  statistics.sumOfSquares = 3.4028235e38f;
  // The average rounds to zero but keeps its sign. 1e20f prints as 100000002004087734272, the
  // exact value of the nearest float.
  EXPECT_EQ(formatSummaryLine(statistics, -0.0000004f, -2.5f),
            "123456789012,12345,9999,10000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,"
            "18446744073709551615,000,000,-2.500000,-0.000000,100000002004087734272.000000,"
            "340282346638528859811704183484516925440.000000\r\n");
}

TEST(SummaryLine, DeviationComesBeforeAverage) {
  const BoardStatistics statistics;
  // The average is passed before the deviation but printed after it, so two different values are
  // needed to show a swap.
  EXPECT_EQ(formatSummaryLine(statistics, 1.0f, 2.0f),
            "0,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,000,000,"
            "2.000000,1.000000,0.000000,0.000000\r\n");
}

}  // namespace
}  // namespace mcmerge
