// What the log of a run holds when the run is killed, which writes nothing
// more: the tool writes its lines in batches, yet the lines before a hang must
// reach the log while the run waits, and an error line at once.

#include <string>

#include "fault_plan.h"
#include "merge_lines.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using namespace lines;

const std::string twoBoards = "header\n10.5,12.5\n";

class ConsoleLogTest : public ToolTest {
 protected:
  ToolRun runWithFaults(const std::string& faults) {
    ToolOptions options;
    options.environment = {{"MCMERGE_FAULTS", faults}};
    return run(standardArguments(false), options, faultInjectedBinary);
  }
};

// Hung at the move of the second file, with no line coming after the last
// one: only the console's own flusher can have written them.
TEST_F(ConsoleLogTest, LinesBeforeAHangReachTheLogWhileTheRunWaits) {
  writeFile(in() / "3_045012.mc", twoBoards);
  writeFile(in() / "3_045013.mc", twoBoards);

  const ToolRun killed = runWithFaults("rename@/in/#2=KILL 2000");

  EXPECT_EQ(killed.exitStatus, killedStatus);
  EXPECT_EQ(killed.output, startOfRun(false) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                               moving("3_045012.mc", "3_045012.mc") + scheduling("3_045000.mc") +
                               found("3_045013.mc") + identity("kiln=3, run=45, pkg=13") +
                               moving("3_045013.mc", "3_045013.mc"));
}

struct ErrorThenKill {
  const char* label;
  const char* faults;  // an error, and a kill at the next call that can be named
  std::string upToTheError;  // after the start of the run
  std::string mayFollow;  // the lines up to the kill, which may or may not be out
};

class ErrorLineTest : public ConsoleLogTest, public ::testing::WithParamInterface<ErrorThenKill> {};

// Killed a moment after the error, far within the flusher's interval: the
// error line, and everything before it, must be in the log all the same.
TEST_P(ErrorLineTest, IsInTheLogWhenTheRunIsKilledRightAfterIt) {
  writeFile(in() / "3_045012.mc", twoBoards);
  writeFile(in() / "4_046012.mc", twoBoards);

  const ToolRun killed = runWithFaults(GetParam().faults);

  EXPECT_EQ(killed.exitStatus, killedStatus);
  const std::string upToTheError = startOfRun(false) + GetParam().upToTheError;
  const std::string upToTheKill = upToTheError + GetParam().mayFollow;
  EXPECT_TRUE(killed.output.starts_with(upToTheError) && upToTheKill.starts_with(killed.output)) << killed.output;
}

const std::string firstFileMerged = found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                                    moving("3_045012.mc", "3_045012.mc") + scheduling("3_045000.mc");
const std::string secondFileMerged = found("4_046012.mc") + identity("kiln=4, run=46, pkg=12") +
                                     moving("4_046012.mc", "4_046012.mc") + scheduling("4_046000.mc");

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorLineTest,
    ::testing::Values(
        // A file of the input that cannot be opened; the run goes on to the next one.
        ErrorThenKill{"ArrivalUnreadable", "open@/in/3_045012.mc=EACCES;open@/in/4_046012.mc=KILL",
                      found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                          errorLine(fileSystemError("open", std::errc::permission_denied, {inPath("3_045012.mc")})),
                      "-> leaving 3_045012.mc in the input directory for the next run\n" + found("4_046012.mc") +
                          identity("kiln=4, run=46, pkg=12")},
        // A data file of the merge directory that cannot be read; the rebuild goes on to the next run.
        ErrorThenKill{"MergedFileUnreadable", "read@/merge/3_045012.mc=EIO;open@/merge/4_046012.mc=KILL",
                      firstFileMerged + secondFileMerged + removalPhase + rebuildPhase +
                          rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                          reading("kiln=3, run=45, pkg=12", "3_045012.mc", 0) +
                          errorLine(fileSystemError("read", std::errc::io_error, {mergePath("3_045012.mc")})),
                      keepingStale("3_045000.mc") + rebuilding("kiln=4, run=46, pkg=0", "4_046000.mc") +
                          "-> found kiln=4, run=46, pkg=12 (4_046012.mc)\n"}),
    [](const ::testing::TestParamInfo<ErrorThenKill>& testCase) { return std::string(testCase.param.label); });

}  // namespace
}  // namespace mcmerge::test
