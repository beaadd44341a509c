// --settle judges how long ago a file was last written by the clock of the
// file system that holds it, which a share's server or a meter's card keeps,
// not by this computer's: the two may be an hour apart, either way. The tool
// reads the file system's time from a probe it makes in the input directory
// and leaves nothing of it; where it can make none, and in a dry run, which
// changes nothing, this computer's clock is all it has.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "board_files.h"
#include "fault_plan.h"
#include "merge_lines.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;
using Tree = std::map<std::string, std::string>;
using namespace lines;

std::string writtenRecently(const std::string& name) {
  return "-> " + inPath(name) +
         " was last written less than 120 seconds ago, so leaving it in the input directory for the next run\n";
}

class SettleClockTest : public ToolTest {
 protected:
  // 3_045012.mc last written five minutes ago, 3_045013.mc just now, both by
  // the file system's clock.
  void SetUp() override {
    ToolTest::SetUp();
    writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
    setAge(in() / "3_045012.mc", 300);
    writeFile(in() / "3_045013.mc", boards::tenAndTwelveAgain);
  }

  ToolRun runSettling(const std::string& fileTimes, const std::string& faults = "", bool dryRun = false) {
    ToolOptions options;
    options.environment = {{reportedTimesVariable, fileTimes}, {"MCMERGE_FAULTS", faults}};
    std::vector<std::string> arguments = standardArguments(false);
    arguments.push_back("--settle=120");
    if (dryRun) arguments.push_back("--dry-run");
    return run(arguments, options, faultInjectedBinary);
  }

  // The output of a run that takes the settled file and holds the fresh one,
  // with `warning` before the first file's judgement.
  std::string settledTakenFreshHeld(const std::string& warning = "") const {
    return startOfRun(false) + found("3_045012.mc") + identity(identityOf("3_045012.mc")) + warning +
           moving("3_045012.mc", "3_045012.mc") + scheduling("3_045000.mc") + found("3_045013.mc") +
           identity(identityOf("3_045013.mc")) + writtenRecently("3_045013.mc") + removalPhase + rebuildPhase +
           rebuilding(identityOf("3_045000.mc"), "3_045000.mc") + reading(identityOf("3_045012.mc"), "3_045012.mc", 2) +
           boardTotals(boards::resultOfTwo) + report(1, 0, 1, 0, 1, 2);
  }

  void expectSettledTakenFreshHeld() {
    EXPECT_EQ(readTree(in()), (Tree{{"3_045013.mc", boards::tenAndTwelveAgain}}));
    EXPECT_EQ(readTree(merge()), (Tree{{"3_045012.mc", boards::tenAndTwelve}, {"3_045000.mc", boards::summaryOfTwo}}));
  }
};

struct ClockCase {
  const char* label;
  const char* fileTimes;
};

class FileSystemClockTest : public SettleClockTest, public ::testing::WithParamInterface<ClockCase> {};

INSTANTIATE_TEST_SUITE_P(Clocks, FileSystemClockTest,
                         ::testing::Values(ClockCase{"AnHourAhead", "ahead 3600"},
                                           ClockCase{"AnHourBehind", "behind 3600"},
                                           ClockCase{"InStep", ""}),
                         caseName<ClockCase>);

// An hour ahead, a file written just now looks an hour ahead of this computer's
// clock; an hour behind, it looks an hour old. Either way it waits, and the
// file written five minutes ago by the same clock arrives.
TEST_P(FileSystemClockTest, HoldsAFreshFileAndTakesASettledOne) {
  const ToolRun result = runSettling(GetParam().fileTimes);

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, settledTakenFreshHeld());
  expectSettledTakenFreshHeld();
}

// The probe is a file without a name where the file system allows one; where
// it does not, a named one, made and removed at once. A run killed in between
// leaves it, and the next run removes it as any leftover of its own.
TEST_F(SettleClockTest, ANamedProbeIsLeftByNothingButAKillAndThenRemoved) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows the system removes the probe when it is closed, however the process ends";
#endif
  const ToolRun named = runSettling("behind 3600", "open_tmpfile=EOPNOTSUPP");

  EXPECT_EQ(named.exitStatus, 0);
  EXPECT_EQ(named.output, settledTakenFreshHeld());
  expectSettledTakenFreshHeld();

  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  setAge(in() / "3_045012.mc", 300);
  const ToolRun killed = runSettling("", "open_tmpfile=EOPNOTSUPP;unlink@/in/.mcmerge-clock=KILL");
  ASSERT_EQ(killed.exitStatus, killedStatus) << killed.output;
  std::string leftover;
  for (const auto& [name, content] : readTree(in()))
    if (name.starts_with(".mcmerge-clock-")) leftover = name;
  ASSERT_NE(leftover, "") << "the kill left no probe";

  const ToolRun next = run(standardArguments(false));

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_NE(next.output.find("\n-> removing temporary file " + inPath(leftover) + " left by an interrupted run\n"),
            std::string::npos)
      << next.output;
  EXPECT_EQ(readTree(in()), Tree{});
}

// Without a probe the settle time is judged by this computer's clock, as
// before, and the run says so once: here the clocks agree, so the fresh file
// waits all the same.
TEST_F(SettleClockTest, WithoutAProbeThisComputersClockJudgesAndTheRunSaysSo) {
  const ToolRun result = runSettling("", "open_tmpfile=EACCES;open@/in/.mcmerge-clock=EACCES");

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, settledTakenFreshHeld("-> WARNING: cannot read the clock of the file system that holds "
                                                 "<tmp>/in (Permission denied), so in this run --settle=120 judges "
                                                 "files by this computer's clock\n"));
  expectSettledTakenFreshHeld();
}

// A dry run makes no probe, which would be a change: it judges by this
// computer's clock, so with the clocks in step it holds the fresh file too.
TEST_F(SettleClockTest, ADryRunMakesNoProbe) {
  const ToolRun result = runSettling("", "open_tmpfile=KILL;open@/in/.mcmerge-clock=KILL", true);

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find(writtenRecently("3_045013.mc")), std::string::npos) << result.output;
  EXPECT_EQ(readTree(in()),
            (Tree{{"3_045012.mc", boards::tenAndTwelve}, {"3_045013.mc", boards::tenAndTwelveAgain}}));
}

}  // namespace
}  // namespace mcmerge::test
