#include "cli/directory_args.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "cli/run_settings.h"

namespace mcmerge {
namespace {

// The stamps are process-wide; each test sets its own and puts the old ones back.
class ExpandPlaceholders : public ::testing::Test {
 protected:
  ExpandPlaceholders() : saved_(runSettings()) {
    runSettings().yearStamp = "2024";
    runSettings().timeStamp = "2024-03-07-09-05";
  }
  ~ExpandPlaceholders() override {
    runSettings().yearStamp = saved_.yearStamp;
    runSettings().timeStamp = saved_.timeStamp;
  }

 private:
  RunSettings saved_;
};

TEST_F(ExpandPlaceholders, ReplacesEveryExactOccurrence) {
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
    EXPECT_EQ(expandPlaceholders(text), expanded) << text;
  }
}

TEST_F(ExpandPlaceholders, UsesTheCurrentStamps) {
  runSettings().yearStamp = "1999";
  runSettings().timeStamp = "1999-12-31-23-59";
  EXPECT_EQ(expandPlaceholders("/m/YEAR/TIMESTAMP"), "/m/1999/1999-12-31-23-59");
  runSettings().yearStamp = "";
  EXPECT_EQ(expandPlaceholders("aYEARbYEARc"), "abc");
}

}  // namespace
}  // namespace mcmerge
