/*
 * Tests expandPlaceholders, which puts the year and time stamps of the run settings in place of
 * the words YEAR and TIMESTAMP, using a table of texts and their expansions.
 */
#include "cli/directory_args.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "merge/run_settings.h"

namespace mcmerge {
namespace {

// Sets just the two stamps; the other settings keep their defaults.
RunSettings settingsStamped(const std::string& year, const std::string& time) {
  RunSettings settings;
  settings.yearStamp = year;
  settings.timeStamp = time;
  return settings;
}

// Word boundaries play no part: in "YEAYEARR" the match starts at the fourth letter and gives
// "YEA2024R".
TEST(ExpandPlaceholders, ReplacesEveryExactOccurrence) {
  const RunSettings settings = settingsStamped("2024", "2024-03-07-09-05");
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"/data/in", "/data/in"},
      {"YEAR", "2024"},
      {"TIMESTAMP", "2024-03-07-09-05"},
      {"/data/YEAR/merge", "/data/2024/merge"},
      {"board_YEAR", "board_2024"},
      {"YEARS", "2024S"},
      {"YYEARR", "Y2024R"},
      {"YEARYEAR", "20242024"},
      {"YEAYEARR", "YEA2024R"},
      {"/b/YEAR/TIMESTAMP/YEAR-TIMESTAMP", "/b/2024/2024-03-07-09-05/2024-2024-03-07-09-05"},
      {"TIMESTAMPYEAR", "2024-03-07-09-052024"},
      {"TIMESTAMPS", "2024-03-07-09-05S"},
      // Case-sensitive, byte for byte.
      {"year/Year/yEAR/timestamp/TimeStamp", "year/Year/yEAR/timestamp/TimeStamp"},
      {"YEA R/TIME STAMP/TIMESTAM/EAR", "YEA R/TIME STAMP/TIMESTAM/EAR"},
      {"C:\\kiln\\YEAR\\", "C:\\kiln\\2024\\"},
      {"caf\xC3\xA9-YEAR", "caf\xC3\xA9-2024"},
  };
  for (const auto& [text, expanded] : cases) {
    EXPECT_EQ(expandPlaceholders(text, settings), expanded) << text;
  }
}

// The result follows the settings passed in, not the clock, and an empty stamp simply removes the
// word.
TEST(ExpandPlaceholders, UsesTheGivenStamps) {
  EXPECT_EQ(expandPlaceholders("/m/YEAR/TIMESTAMP", settingsStamped("1999", "1999-12-31-23-59")),
            "/m/1999/1999-12-31-23-59");
  EXPECT_EQ(expandPlaceholders("aYEARbYEARc", settingsStamped("", "")), "abc");
}

}  // namespace
}  // namespace mcmerge
