/*
 * Checks the JSON status a run leaves for monitors and for the next run. keepEarlierRuns merges
 * what earlier runs left into the status of the present one, runStatusText writes it, and
 * earlierRunsOf reads the kept part back from that text. Writer and reader therefore have to
 * change together, down to the layout of the lines. Whether a status has counters decides if the
 * run counts as completed and if its report was printed.
 */
#include "cli/run_status_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace mcmerge {
namespace {

// The counters stay unset, so a test that wants a completed run adds them itself. The duration is
// given apart from the two times and need not match them.
RunStatus endedRun(std::chrono::milliseconds duration, int exitStatus) {
  RunStatus status;
  status.version = "1.2.3";
  status.started = "2026-12-17T23:11:05+01:00";
  status.ended = "2026-12-17T23:12:06+01:00";
  status.duration = duration;
  status.exitStatus = exitStatus;
  return status;
}

// The opening lines that follow from endedRun; its version and times must agree with these.
const std::string heading =
    "{\n"
    "  \"program\": \"mcmerge\",\n"
    "  \"version\": \"1.2.3\",\n"
    "  \"started\": \"2026-12-17T23:11:05+01:00\",\n"
    "  \"ended\": \"2026-12-17T23:12:06+01:00\",\n";

TEST(RunStatusText, StatesEveryCountAndTheNamesLeftByErrorsInNameOrder) {
  // 61005 ms is 61 whole seconds and a rest of 5, which is padded to three digits: 61.005. Without
  // the padding it would read 61.5.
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
  // Given in descending order, so that the ascending list in the text shows they are sorted.
  counters.namesLeftByErrors = {"3_045013.mc", "1_001001.mc"};
  // Setting the counters is what turns reportPrinted to true and adds the counts after the lock's
  // lines.
  status.counters = counters;

  EXPECT_EQ(runStatusText(status), heading +
                                       "  \"durationSeconds\": 61.005,\n"
                                       "  \"exitStatus\": 2,\n"
                                       "  \"reportPrinted\": true,\n"
                                       "  \"warnings\": 0,\n"
                                       "  \"lastCompleted\": null,\n"
                                       "  \"lockHeldSince\": null,\n"
                                       "  \"lockHeldSeconds\": null,\n"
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
  // Without counts, lockHeldSeconds is the last member and so has no comma after it, as JSON
  // requires. The error is left out when there is none, while lastCompleted and the two lock
  // values are stated as null.
  EXPECT_EQ(runStatusText(endedRun(std::chrono::milliseconds(7), 75)), heading +
                                                                           "  \"durationSeconds\": 0.007,\n"
                                                                           "  \"exitStatus\": 75,\n"
                                                                           "  \"reportPrinted\": false,\n"
                                                                           "  \"warnings\": 0,\n"
                                                                           "  \"lastCompleted\": null,\n"
                                                                           "  \"lockHeldSince\": null,\n"
                                                                           "  \"lockHeldSeconds\": null\n"
                                                                           "}\n");
}

// The error that ended the run, the warnings, the last completed run and the
// lock's hold, each as a monitor reads it.
TEST(RunStatusText, StatesTheErrorTheWarningsAndWhatEarlierRunsLeft) {
  RunStatus status = endedRun(std::chrono::milliseconds(7), 2);
  // The quotes around the path have to come out escaped, or they would end the JSON string early.
  status.error = "open: Permission denied: \"/srv/kiln/merge/.mcmerge-pending\"";
  status.warnings = 3;
  status.kept.lastCompleted = CompletedRun{"2026-12-17T22:00:00+01:00", "2026-12-17T22:00:03+01:00", 0};
  status.kept.lockHeldSince = "2026-12-17T22:15:00+01:00";
  // Written as it stands in the status, not worked out from the times: from 22:15:00 to the end at
  // 23:12:06 would be 3426 seconds. Working it out is the task of keepEarlierRuns.
  status.lockHeldSeconds = 3366;
  EXPECT_EQ(runStatusText(status),
            heading +
                "  \"durationSeconds\": 0.007,\n"
                "  \"exitStatus\": 2,\n"
                "  \"reportPrinted\": false,\n"
                "  \"error\": \"open: Permission denied: \\\"/srv/kiln/merge/.mcmerge-pending\\\"\",\n"
                "  \"warnings\": 3,\n"
                "  \"lastCompleted\": {\"started\": \"2026-12-17T22:00:00+01:00\", \"ended\": "
                "\"2026-12-17T22:00:03+01:00\", \"exitStatus\": 0},\n"
                "  \"lockHeldSince\": \"2026-12-17T22:15:00+01:00\",\n"
                "  \"lockHeldSeconds\": 3366\n"
                "}\n");
}

// One run and what it finds: the state left by earlier runs goes in as earlier, and kept and
// lockHeldSeconds are what must stand in the status afterwards.
struct KeepingCase {
  const char* label;
  bool completed;  // whether the run completed its pass
  int exitStatus;
  EarlierRuns earlier;
  EarlierRuns kept;  // "<this run>" stands for the run's own start
  std::optional<std::int64_t> lockHeldSeconds;
};
// GoogleTest finds this by argument-dependent lookup and shows the label for a failed case instead
// of the bytes of the struct.
void PrintTo(const KeepingCase& testCase, std::ostream* out) { *out << testCase.label; }

class KeepEarlierRunsTest : public ::testing::TestWithParam<KeepingCase> {};

// Its exit status of 2 shows that a completed run need not have ended with 0 to be kept.
const CompletedRun anEarlierCompletedRun{"2026-12-17T22:00:00+01:00", "2026-12-17T22:00:03+01:00", 2};
// Has to repeat the start and end that endedRun sets, since a completed run is recorded with its
// own times.
const CompletedRun thisRunCompleted{"2026-12-17T23:11:05+01:00", "2026-12-17T23:12:06+01:00", 0};
const std::string thisRunStarted = "2026-12-17T23:11:05+01:00";

// Exit status 75 without counters starts a hold at the run's own start, unless one is already
// kept; status 2 keeps a hold but starts none. The hold is measured to the run's end: 22:12:06 to
// 23:12:06 is 3600 seconds. Offsets count too: 23:12:06+00:00 is 00:12:06+01:00 on the next day,
// so the hold lasts 23 hours or 82800 seconds, not 24. The labels become test names and must be
// unique, of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, KeepEarlierRunsTest,
    ::testing::Values(
        KeepingCase{"CompletedReplacesAndClears", true, 0, {anEarlierCompletedRun, "2026-12-17T20:00:00+01:00"},
                    {thisRunCompleted, std::nullopt}, std::nullopt},
        KeepingCase{"FirstBusyRunStartsTheHold", false, 75, {anEarlierCompletedRun, std::nullopt},
                    {anEarlierCompletedRun, thisRunStarted}, 61},
        KeepingCase{"LaterBusyRunKeepsTheHold", false, 75, {anEarlierCompletedRun, "2026-12-17T22:12:06+01:00"},
                    {anEarlierCompletedRun, "2026-12-17T22:12:06+01:00"}, 3600},
        KeepingCase{"RunEndedByAnErrorKeepsBoth", false, 2, {anEarlierCompletedRun, "2026-12-16T23:12:06+00:00"},
                    {anEarlierCompletedRun, "2026-12-16T23:12:06+00:00"}, 82800},
        KeepingCase{"RunEndedByAnErrorStartsNoHold", false, 2, {std::nullopt, std::nullopt},
                    {std::nullopt, std::nullopt}, std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

TEST_P(KeepEarlierRunsTest, KeepsWhatTheRunDidNotReplace) {
  RunStatus status = endedRun(std::chrono::milliseconds(61000), GetParam().exitStatus);
  // Counters that are all zero are enough: their presence marks the pass as completed, not their
  // values.
  if (GetParam().completed) status.counters = RunCounters();
  // Called last, since it takes the run's start, end, exit status and counters from the status it
  // changes.
  keepEarlierRuns(status, GetParam().earlier);
  EXPECT_EQ(status.kept, GetParam().kept);
  EXPECT_EQ(status.lockHeldSeconds, GetParam().lockHeldSeconds);
}

// What a later run reads back is what runStatusText wrote; a text in any
// other form keeps nothing.
TEST(EarlierRunsOf, ReadsBackWhatWasWrittenAndNothingElse) {
  RunStatus status = endedRun(std::chrono::milliseconds(7), 75);
  // Error and name imitate lines of the file. They must be written with their newlines and quotes
  // escaped, or the reader could take them for the real members: the null in the name would hide
  // the completed run kept here.
  status.error = "a \"quoted\" error\n  \"lockHeldSince\": \"2026-12-17T22:15:00+01:00\",";
  status.kept = {anEarlierCompletedRun, "2026-12-17T22:15:00+01:00"};
  status.counters = RunCounters();
  status.counters->namesLeftByErrors = {"\n  \"lastCompleted\": null,"};
  const std::string text = runStatusText(status);
  EXPECT_EQ(earlierRunsOf(text), status.kept);

  status.kept = {};
  // Nothing is kept now, so a lockHeldSince taken from inside the error would show; above it would
  // not, being the same time as the real one.
  EXPECT_EQ(earlierRunsOf(runStatusText(status)), EarlierRuns{});
  // text still holds the first status with both values in full. Only the closing brace and the
  // newline are missing, and that alone makes the reader keep nothing.
  EXPECT_EQ(earlierRunsOf(text.substr(0, text.size() - 2)), EarlierRuns{}) << "cut short";
  EXPECT_EQ(earlierRunsOf("{\"lastCompleted\": {}}"), EarlierRuns{});
  EXPECT_EQ(earlierRunsOf(""), EarlierRuns{});
}

TEST(RunStatusText, NoNamesLeftIsAnEmptyList) {
  RunStatus status = endedRun(std::chrono::milliseconds(1000), 0);
  status.counters = RunCounters();
  const std::string text = runStatusText(status);
  EXPECT_NE(text.find("  \"durationSeconds\": 1.000,\n"), std::string::npos) << text;
  // Counts of zero are still written, and the empty list closes on its own line instead of opening
  // a block.
  EXPECT_TRUE(text.ends_with("  \"filesHeldBack\": 0,\n  \"namesLeftByErrors\": []\n}\n")) << text;
}

}  // namespace
}  // namespace mcmerge
