#include "data/board_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "statistics_of.h"

namespace mcmerge {
namespace {

// How the rebuild prints its result line: the stream's default float form.
std::string consoleForm(float value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

struct BinCase {
  float value;
  std::size_t bin;
};

TEST(MoistureBin, WholeNumberPartPicksTheBin) {
  constexpr float infinity = std::numeric_limits<float>::infinity();
  const BinCase cases[] = {
      {0.0f, 0},   {-0.0f, 0},   {0.5f, 0},    {8.0f, 0},     {8.9f, 0},       {8.999999f, 0},
      {9.0f, 1},   {9.99f, 1},   {10.0f, 2},   {16.5f, 8},    {23.0f, 15},     {23.99f, 15},
      {24.0f, 16}, {25.5f, 16},  {1e20f, 16},  {infinity, 16},
      // Anything below zero, however close, counts as a fault in the last bin.
      {-0.3f, 16}, {-1.0f, 16},  {-std::numeric_limits<float>::denorm_min(), 16}, {-infinity, 16},
      {std::numeric_limits<float>::quiet_NaN(), 16}, {-std::numeric_limits<float>::quiet_NaN(), 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(moistureBin(c.value), c.bin) << "value " << c.value;
  }
}

TEST(MoistureBin, EveryBinFrom1To15CoversOneWholeNumber) {
  for (std::size_t bin = 1; bin <= 15; ++bin) {
    const float low = static_cast<float>(bin + 8);
    EXPECT_EQ(moistureBin(low), bin) << low;
    EXPECT_EQ(moistureBin(std::nextafter(low + 1.0f, 0.0f)), bin) << low;
    EXPECT_EQ(moistureBin(std::nextafter(low, 0.0f)), bin - 1) << low;
  }
}

TEST(BoardStatistics, AddBoardValueCountsSumsSquaresKeepsAndBins) {
  const BoardStatistics statistics = statisticsOf({12.3f, 11.0f});
  EXPECT_EQ(statistics.boardCount, 2u);
  EXPECT_EQ(statistics.sum, 12.3f + 11.0f);
  // Each square is rounded to single precision before it is added.
  const float square = 12.3f * 12.3f;
  EXPECT_EQ(statistics.sumOfSquares, square + 121.0f);
  EXPECT_EQ(statistics.values, (std::vector<float>{12.3f, 11.0f}));
  MoistureHistogram expected{};
  expected[3] = 1;
  expected[4] = 1;
  EXPECT_EQ(statistics.histogram, expected);
}

TEST(BoardStatistics, NoBoardsGiveZeros) {
  const BoardStatistics statistics;
  EXPECT_EQ(statistics.boardCount, 0u);
  EXPECT_EQ(statistics.average(), 0.0f);
  EXPECT_EQ(statistics.standardDeviation(), 0.0f);
  EXPECT_EQ(consoleForm(statistics.average()), "0");
  EXPECT_EQ(consoleForm(statistics.standardDeviation()), "0");
  EXPECT_EQ(statistics.histogram, MoistureHistogram{});
}

struct WorkedExample {
  std::vector<float> values;
  std::string average, standardDeviation;    // as the console shows them
  std::string averageFixed, deviationFixed;  // six decimals, as the summary shows them
  MoistureHistogram histogram;
};

TEST(BoardStatistics, WorkedExamplesComeOutToTheLastDigit) {
  const WorkedExample examples[] = {
      {{10.5f, 12.25f, 30.0f}, "17.5833", "8.80893", "17.583334", "8.808928",
       {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {{8.9f, 9.0f, 24.0f, 25.5f, -1.0f}, "13.28", "10.0565", "13.280001", "10.056520",
       {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
      {{12.3f, 11.0f}, "11.65", "0.65", "11.650000", "0.650000",
       {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // The squares of these deviations land where the C library's powf(d, 2)
      // rounds one unit away from d * d, which would show here as 8.259889.
      {{9.97f, 25.3f, 29.07f}, "21.4467", "8.25989", "21.446665", "8.259888",
       {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
  };
  for (const auto& example : examples) {
    const BoardStatistics statistics = statisticsOf(example.values);
    std::string row = "values";
    for (const float value : example.values) row.append(" ").append(std::to_string(value));
    EXPECT_EQ(statistics.histogram, example.histogram) << row;
    EXPECT_EQ(consoleForm(statistics.average()), example.average) << row;
    EXPECT_EQ(consoleForm(statistics.standardDeviation()), example.standardDeviation) << row;
    EXPECT_EQ(std::to_string(statistics.average()), example.averageFixed) << row;
    EXPECT_EQ(std::to_string(statistics.standardDeviation()), example.deviationFixed) << row;
  }
}

// The reference formula written out: single precision throughout, additions in
// the order the values came, squares rounded to single precision, divided by
// the count (not count - 1), and sumOfSquares taking no part.
float referenceDeviation(const std::vector<float>& values) {
  float sum = 0.0f;
  for (const float value : values) sum += value;
  const float mean = sum / static_cast<float>(values.size());
  float squares = 0.0f;
  for (const float value : values) {
    const float deviation = value - mean;
    const float square = deviation * deviation;
    squares += square;
  }
  return std::sqrt(squares / static_cast<float>(values.size()));
}

TEST(BoardStatistics, DeviationIsTheSinglePrecisionPopulationFormulaInOrder) {
  std::mt19937 random(7);
  for (int set = 0; set < 200; ++set) {
    std::vector<float> values(1 + random() % 300);
    // Readings with one or two decimals, as the meters write them.
    for (float& value : values) value = static_cast<float>(random() % 4000) / 100.0f;
    const BoardStatistics statistics = statisticsOf(values);
    float sum = 0.0f;
    for (const float value : values) sum += value;
    EXPECT_EQ(statistics.sum, sum) << "set " << set;
    EXPECT_EQ(statistics.average(), sum / static_cast<float>(values.size())) << "set " << set;
    EXPECT_EQ(statistics.standardDeviation(), referenceDeviation(values)) << "set " << set;
  }
}

TEST(BoardStatistics, ASingleBoardHasNoDeviation) {
  const BoardStatistics statistics = statisticsOf({17.25f});
  EXPECT_EQ(statistics.average(), 17.25f);
  EXPECT_EQ(statistics.standardDeviation(), 0.0f);
}

}  // namespace
}  // namespace mcmerge
