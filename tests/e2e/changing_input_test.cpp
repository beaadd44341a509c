// Input files that another program changes while the run handles them: a meter
// still writing a package, or writing a new one under a name just merged. The
// tool moves and deletes only what it examined; anything else waits for the
// next run, which takes it whole.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "board_files.h"
#include "fault_plan.h"
#include "merge_lines.h"
#include "run_output.h"
#include "sample_data.h"
#include "scoped_tmpfs.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;
using namespace lines;

const std::string growing = "growing\n12.5";

std::string leftChanged(const std::string& name) {
  return "-> WARNING: " + inPath(name) + " changed during the run, so leaving it in the input directory for the next run\n";
}

class ChangingInputTest : public ToolTest {
 protected:
  ToolRun runWithFaults(const std::string& plan, bool withBackup) {
    ToolOptions options;
    options.environment = {{"MCMERGE_FAULTS", plan}};
    return run(standardArguments(withBackup), options, faultInjectedBinary);
  }

  /// The fault-plan action that makes another program act on `name` in the input directory.
  std::string onInputFile(const std::string& action, const std::string& name) const {
    return action + " " + fs::narrow(in() / name);
  }
};

struct GrowingCase {
  const char* label;
  bool withBackup;
  const char* when;  // the call before which the writer appends
  bool acrossFileSystems;
};

class GrowingFileTest : public ChangingInputTest, public ::testing::WithParamInterface<GrowingCase> {};

// A writer still at work when the file would leave the input directory: it
// stays there, and the next run takes all of it. Across file systems the copy
// already in place is taken back, since what the writer adds after the copy
// would otherwise go to a file that no longer exists anywhere.
TEST_P(GrowingFileTest, StaysUntilItIsCompleteAndThenArrivesWhole) {
  const GrowingCase& growth = GetParam();
  if (growth.withBackup) std::filesystem::create_directories(backup());
  writeFile(in() / "3_045012.mc", growing);
  std::string plan = std::string(growth.when) + "=" + onInputFile("GROW", "3_045012.mc");
  if (growth.acrossFileSystems) plan += ";rename@/in/=EXDEV";

  const ToolRun first = runWithFaults(plan, growth.withBackup);

  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.output, startOfRun(growth.withBackup) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                              (growth.withBackup ? backingUp("3_045012.mc") : "") +
                              moving("3_045012.mc", "3_045012.mc") + leftChanged("3_045012.mc") + removalPhase +
                              rebuildPhase + report(0, growth.withBackup ? 1 : 0, 0, 0, 0, 0));
  const std::string whole = growing + grownText;
  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", whole}}));
  EXPECT_EQ(readTree(merge()), Tree{});

  const ToolRun next = run(standardArguments(growth.withBackup));

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readFile(merge() / "3_045012.mc"), whole);
  EXPECT_TRUE(readFile(merge() / "3_045000.mc").starts_with("2,")) << readFile(merge() / "3_045000.mc");
  if (growth.withBackup) {
    // The backup taken before the file grew is never replaced; the whole file
    // is backed up beside it.
    EXPECT_EQ(readTree(backup()), (Tree{{"3_045012.mc", growing}, {"3_045212.mc", whole}}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, GrowingFileTest,
    ::testing::Values(
        // The status taken when the file was opened is the first; the one before the move the second.
        GrowingCase{"BeforeTheMove", false, "stat@/in/3_045012.mc#2", false},
        // The backup is in place, and then the file grows.
        GrowingCase{"AfterItsBackup", true, "rename@/backup/", false},
        // The copy into the merge directory is complete and in place when the writer goes on.
        GrowingCase{"AfterTheCopyAcrossFileSystems", false, "rename@3_045012.mc.tmp", true}),
    caseName<GrowingCase>);

struct ReplacedCase {
  const char* label;
  bool mergedBefore;    // the merge directory holds the arriving data already
  const char* action;   // what the meter does to in/3_045012.mc during the removal phase
  std::string inAfter;  // in/3_045012.mc after the run
};

class ReplacedFileTest : public ChangingInputTest, public ::testing::WithParamInterface<ReplacedCase> {};

// The removal phase deletes a summary that came in with the data first (its
// name sorts first), and the meter acts on 3_045012.mc just then. Whatever
// stands under that name afterwards was never examined and must stay.
TEST_P(ReplacedFileTest, IsNeverDeletedByName) {
  const ReplacedCase& meter = GetParam();
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  writeFile(in() / "3_045000.mc", "summary sent with the data\r\n");
  if (meter.mergedBefore) writeFile(merge() / "3_045012.mc", boards::tenAndTwelve);

  const ToolRun result = runWithFaults("unlink@/in/3_045000.mc=" + onInputFile(meter.action, "3_045012.mc"), false);

  EXPECT_EQ(result.exitStatus, 0);
  const std::string step =
      found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
      (meter.mergedBefore ? alreadyMerged("3_045012.mc", "3_045012.mc") : moving("3_045012.mc", "3_045012.mc")) +
      scheduling("3_045000.mc");
  const std::string expected =
      startOfRun(false) + step + found("3_045000.mc") + identity("kiln=3, run=45, pkg=0") +
      scheduling("3_045000.mc") + removalPhase + removing("3_045000.mc") +
      (meter.mergedBefore ? leftChanged("3_045012.mc") : "") + rebuildPhase +
      rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") + reading("kiln=3, run=45, pkg=12", "3_045012.mc", 2) +
      boardTotals(boards::resultOfTwo) + report(1, 0, meter.mergedBefore ? 0 : 1, 0, 1, 2);
  EXPECT_EQ(RunOutput::of(result.output), RunOutput::of(expected));
  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", meter.inAfter}}));
  EXPECT_EQ(readTree(merge()), (Tree{{"3_045012.mc", boards::tenAndTwelve}, {"3_045000.mc", boards::summaryOfTwo}}));
}

INSTANTIATE_TEST_SUITE_P(
    Meters, ReplacedFileTest,
    ::testing::Values(ReplacedCase{"NewPackageUnderTheNameOfOneJustMoved", false, "PLANT", plantedText},
                      ReplacedCase{"NewPackageUnderTheNameOfOneMergedBefore", true, "PLANT", plantedText},
                      ReplacedCase{"MergedBeforeAndWrittenOnSince", true, "GROW",
                                   boards::tenAndTwelve + grownText}),
    caseName<ReplacedCase>);

// With --settle, dates a share or a fast clock shows: 1601, the zero of
// Windows file times; a day ahead; the year 2400, past what 64 bits of
// nanoseconds since 1970 hold. None overflows: the file dated long ago
// arrives, and those dated ahead wait only while the system's own change time
// is recent, with a line that says so.
TEST_F(ChangingInputTest, FilesDatedFarFromNowAreJudgedByWhatTheSystemSaw) {
  // A memory file system stores 1601 as it is; another may round it to its
  // earliest time, which is judged the same.
  const auto tmpfs = ScopedTmpfs::tryMount(in(), 1 << 20);
  const std::int64_t aDayAhead = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24))
                                     .count();
  writeFile(in() / "3_045012.mc", threeBoards);
  setLastWriteSeconds(in() / "3_045012.mc", -11'644'473'600);
  writeFile(in() / "3_045013.mc", growing);
  setLastWriteSeconds(in() / "3_045013.mc", aDayAhead);
  writeFile(in() / "3_045014.mc", growing);
  setLastWriteSeconds(in() / "3_045014.mc", 13'569'465'600);
  std::vector<std::string> arguments = standardArguments(false);
  arguments.push_back("--settle=60");

  const ToolRun result = run(arguments);

  const auto datedAhead = [](const std::string& name) {
    return "-> " + inPath(name) +
           " is dated ahead of its file system's clock and was changed less than 60 seconds ago, so leaving it in the "
           "input directory for the next run\n";
  };
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            startOfRun(false) + found("3_045012.mc") + identity(identityOf("3_045012.mc")) +
                moving("3_045012.mc", "3_045012.mc") + scheduling("3_045000.mc") + found("3_045013.mc") +
                identity(identityOf("3_045013.mc")) + datedAhead("3_045013.mc") + found("3_045014.mc") +
                identity(identityOf("3_045014.mc")) + datedAhead("3_045014.mc") + removalPhase + rebuildPhase +
                rebuilding(identityOf("3_045000.mc"), "3_045000.mc") +
                reading(identityOf("3_045012.mc"), "3_045012.mc", 3) + boardTotals("3, avg=17.5833, sd=8.80893") +
                report(1, 0, 1, 0, 1, 3));
  EXPECT_EQ(readTree(in()), (Tree{{"3_045013.mc", growing}, {"3_045014.mc", growing}}));
}

}  // namespace
}  // namespace mcmerge::test
