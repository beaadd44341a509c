/*
 * Holds the conversion between calendar times and ISO text to fixed examples. A table of local and
 * UTC pairs drives isoTimeText, whose offset must equal the difference of the pair.
 * unixSecondsOfIsoTime is then given text of that form, which it must turn into seconds, and near
 * misses, for which it must return nullopt.
 */
#include "cli/local_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <string>

namespace mcmerge {
namespace {

// Takes the year and month as people write them: 2026 and 12 become tm_year 126 and tm_mon 11. The
// weekday, day of the year and daylight saving flag stay zero, so an expected offset can't depend
// on them.
std::tm calendar(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

struct IsoCase {
  const char* label;
  std::tm local;
  std::tm utc;
  std::string iso;
};
// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const IsoCase& testCase, std::ostream* out) { *out << testCase.label; }

class IsoTimeTextTest : public ::testing::TestWithParam<IsoCase> {};

// The offset comes from the two calendar times alone, also across a day, a
// month, a year and a leap day.
TEST_P(IsoTimeTextTest, WritesLocalTimeWithItsOffset) {
  EXPECT_EQ(isoTimeText(GetParam().local, GetParam().utc), GetParam().iso);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, IsoTimeTextTest,
    ::testing::Values(
        IsoCase{"Utc", calendar(2026, 12, 17, 23, 11, 5), calendar(2026, 12, 17, 23, 11, 5), "2026-12-17T23:11:05+00:00"},
        IsoCase{"EastIntoTheNextYear", calendar(2027, 1, 1, 0, 30, 0), calendar(2026, 12, 31, 23, 30, 0),
                "2027-01-01T00:30:00+01:00"},
        IsoCase{"WestIntoThePreviousMonth", calendar(2026, 6, 30, 19, 0, 59), calendar(2026, 7, 1, 0, 0, 59),
                "2026-06-30T19:00:59-05:00"},
        IsoCase{"HalfHour", calendar(2026, 3, 1, 5, 29, 0), calendar(2026, 2, 28, 23, 59, 0),
                "2026-03-01T05:29:00+05:30"},
        IsoCase{"AcrossALeapDay", calendar(2028, 2, 29, 20, 0, 0), calendar(2028, 3, 1, 9, 45, 0),
                "2028-02-29T20:00:00-13:45"}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// The seconds since 1970 of the times isoLocalTime writes, and nothing of
// any other text.
TEST(UnixSecondsOfIsoTime, ReadsTheFormWrittenAndRefusesEveryOther) {
  EXPECT_EQ(unixSecondsOfIsoTime("1970-01-01T00:00:00+00:00"), 0);
  // Both texts name 22:11:05 UTC: 23:11:05 less one hour, and 17:11:05 plus five.
  EXPECT_EQ(unixSecondsOfIsoTime("2026-12-17T23:11:05+01:00"), 1797545465);
  EXPECT_EQ(unixSecondsOfIsoTime("2026-12-17T17:11:05-05:00"), 1797545465);
  EXPECT_EQ(unixSecondsOfIsoTime("2028-02-29T20:00:00-13:45"), 1835516700);
  for (const char* other : {"", "2026-12-17T23:11:05", "2026-12-17T23:11:05Z", "2026-12-17 23:11:05+01:00",
                            "2026-13-17T23:11:05+01:00", "2026-12-17T24:11:05+01:00", "2026-12-17T23:11:05+01:60",
                            "2026-12-17T23:11:05*01:00", "2026-12-17T23:11:05+01:00 ", "+026-12-17T23:11:05+01:00"})
    EXPECT_EQ(unixSecondsOfIsoTime(other), std::nullopt) << other;
}

}  // namespace
}  // namespace mcmerge
