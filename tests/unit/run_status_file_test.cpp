#include "cli/run_status_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace mcmerge {
namespace {

RunStatus endedRun(std::chrono::milliseconds duration, int exitStatus) {
  RunStatus status;
  status.version = "1.2.3";
  status.started = "2026-12-17T23:11:05+01:00";
  status.ended = "2026-12-17T23:12:06+01:00";
  status.duration = duration;
  status.exitStatus = exitStatus;
  return status;
}

const std::string heading =
    "{\n"
    "  \"program\": \"mcmerge\",\n"
    "  \"version\": \"1.2.3\",\n"
    "  \"started\": \"2026-12-17T23:11:05+01:00\",\n"
    "  \"ended\": \"2026-12-17T23:12:06+01:00\",\n";

TEST(RunStatusText, StatesEveryCountAndTheNamesLeftByErrorsInNameOrder) {
  RunStatus status = endedRun(std::chrono::milliseconds(61005), 2);
  RunCounters counters;
  counters.summariesRebuilt = 1;
  counters.backupsCreated = 2;
  counters.filesMoved = 3;
  counters.duplicatePackages = 4;
  counters.dataFilesProcessed = 5;
  counters.boardValues = 6;
  counters.filesLeftByErrors = 2;
  counters.summariesKeptStale = 7;
  counters.filesHeldBack = 8;
  counters.namesLeftByErrors = {"3_045013.mc", "1_001001.mc"};
  status.counters = counters;

  EXPECT_EQ(runStatusText(status), heading +
                                       "  \"durationSeconds\": 61.005,\n"
                                       "  \"exitStatus\": 2,\n"
                                       "  \"reportPrinted\": true,\n"
                                       "  \"summariesRebuilt\": 1,\n"
                                       "  \"backupsCreated\": 2,\n"
                                       "  \"filesMoved\": 3,\n"
                                       "  \"duplicatePackages\": 4,\n"
                                       "  \"dataFilesProcessed\": 5,\n"
                                       "  \"boardValues\": 6,\n"
                                       "  \"filesLeftByErrors\": 2,\n"
                                       "  \"summariesKeptStale\": 7,\n"
                                       "  \"filesHeldBack\": 8,\n"
                                       "  \"namesLeftByErrors\": [\n"
                                       "    \"1_001001.mc\",\n"
                                       "    \"3_045013.mc\"\n"
                                       "  ]\n"
                                       "}\n");
}

// A run that ended before its report has no counts to state; a short run
// keeps its leading zeros after the point.
TEST(RunStatusText, RunThatEndedBeforeItsReportStatesNoCounts) {
  EXPECT_EQ(runStatusText(endedRun(std::chrono::milliseconds(7), 75)), heading +
                                                                           "  \"durationSeconds\": 0.007,\n"
                                                                           "  \"exitStatus\": 75,\n"
                                                                           "  \"reportPrinted\": false\n"
                                                                           "}\n");
}

TEST(RunStatusText, NoNamesLeftIsAnEmptyList) {
  RunStatus status = endedRun(std::chrono::milliseconds(1000), 0);
  status.counters = RunCounters();
  const std::string text = runStatusText(status);
  EXPECT_NE(text.find("  \"durationSeconds\": 1.000,\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("  \"filesHeldBack\": 0,\n  \"namesLeftByErrors\": []\n}\n")) << text;
}

}  // namespace
}  // namespace mcmerge
