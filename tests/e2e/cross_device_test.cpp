// Moves into a merge directory on another device: the file is copied under a
// temporary name, put in place, and only then removed from the input directory.

#include <memory>
#include <string>
#include <vector>

#include "data_ledger.h"
#include "fault_plan.h"
#include "merge_lines.h"
#include "sample_data.h"
#include "scoped_tmpfs.h"
#include "tool_test.h"
#include "volumes.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;

// More than two read buffers of the copy, so a fault can strike in its middle.
std::string manyBoardValues() {
  std::string content = "large\n";
  for (int i = 0; content.size() < 200 * 1024; ++i) content += std::to_string(10 + i % 15) + ".5,";
  return content;
}

// The merge directory on a memory file system of its own when this process may
// mount one, so that the crossing is real; behind the fault seam's EXDEV otherwise.
class CrossDeviceTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    tmpfs_ = ScopedTmpfs::tryMount(merge(), 4 << 20);
  }

  // Runs the fault-injected tool with `faults` in front of the rule that makes
  // moves cross devices (when no real device boundary is there).
  ToolRun runAcrossDevices(const std::string& faults = "") {
    std::string plan = faults;
    if (!tmpfs_) {
      if (!plan.empty()) plan += ';';
      plan += "rename@/in/=EXDEV";
    }
    ToolOptions options;
    options.environment = {{"MCMERGE_FAULTS", plan}};
    return run(standardArguments(false), options, faultInjectedBinary);
  }

  bool crossingIsReal() const { return tmpfs_ != nullptr; }

  DataLedger ledgerOfInput() const {
    DataLedger ledger;
    ledger.addDirectory(in(), false);
    ledger.addDirectory(merge(), true);
    return ledger;
  }

 private:
  std::unique_ptr<ScopedTmpfs> tmpfs_;
};

TEST_F(CrossDeviceTest, FilesArriveWholeWithTheirWriteTimesAndLeaveTheInputOnlyThen) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"3_045012.mc", threeBoards}, {"3_045013.mc", manyBoardValues()}, {"4_001001.mc", ""}};
  for (const auto& [name, content] : files) {
    writeFile(in() / name, content);
    setAge(in() / name, 3600);
  }
  std::vector<stdfs::file_time_type> writeTimes;
  for (const auto& file : files) writeTimes.push_back(stdfs::last_write_time(in() / file.first));
  const DataLedger ledger = ledgerOfInput();
  if (crossingIsReal()) {
    ASSERT_TRUE(onDifferentVolumes(in(), merge()));
  }

  const ToolRun result = runAcrossDevices();

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(ledger.problems(in(), merge(), true), std::vector<std::string>{});
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(readFile(merge() / files[i].first), files[i].second) << files[i].first;
    EXPECT_EQ(stdfs::last_write_time(merge() / files[i].first), writeTimes[i]) << files[i].first;
  }
  EXPECT_EQ(temporaryFilesIn(merge()), std::vector<std::string>{});
  EXPECT_FALSE(stdfs::exists(merge() / ".mcmerge-pending"));
}

struct MidMoveFault {
  const char* what;
  const char* faults;  // the pending list is the first file written in the merge directory
  const char* description;
  bool ofTheSource = false;  // concerns this file alone: it stays and the run goes on
};

class CrossDeviceFaultTest : public CrossDeviceTest, public ::testing::WithParamInterface<MidMoveFault> {};

TEST_P(CrossDeviceFaultTest, LeavesTheSourceWholeAndNoPartialFile) {
  const std::string content = manyBoardValues();
  writeFile(in() / "3_045013.mc", content);
  writeFile(merge() / "3_045000.mc", "earlier summary\r\n");
  const DataLedger ledger = ledgerOfInput();

  const ToolRun result = runAcrossDevices(GetParam().faults);

  EXPECT_EQ(result.exitStatus, 2);
  std::string errorLine = std::string("Error occured: rename: ") + GetParam().description;
  errorLine += ": \"<tmp>/in/3_045013.mc\", \"<tmp>/merge/3_045013.mc\"\n";
  std::string end = "-> moving 3_045013.mc to <tmp>/merge/3_045013.mc\n" + errorLine;
  if (GetParam().ofTheSource) {
    end += "-> leaving 3_045013.mc in the input directory for the next run\n" + lines::removalPhase +
           lines::rebuildPhase + report(0, 0, 0, 0, 0, 0, 1);
  }
  EXPECT_TRUE(result.output.ends_with(end)) << result.output;
  EXPECT_EQ(readFile(in() / "3_045013.mc"), content);
  EXPECT_FALSE(stdfs::exists(merge() / "3_045013.mc"));
  EXPECT_EQ(temporaryFilesIn(merge()), std::vector<std::string>{});
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), "earlier summary\r\n");
  // A run that ends early keeps the kiln run noted; one that went on to its
  // end moved nothing of that run, so nothing of it is stale.
  EXPECT_EQ(stdfs::exists(merge() / ".mcmerge-pending"), !GetParam().ofTheSource);
  EXPECT_EQ(ledger.problems(in(), merge(), false), std::vector<std::string>{});
}

#ifdef EDQUOT
const MidMoveFault closingIt{"ClosingIt", "close@/merge/#2=EDQUOT", "Disk quota exceeded"};
#else  // Windows has no disk quotas in its C library; a full disk fails a late close too
const MidMoveFault closingIt{"ClosingIt", "close@/merge/#2=ENOSPC", "No space left on device"};
#endif

INSTANTIATE_TEST_SUITE_P(
    EveryStepOfTheCopy, CrossDeviceFaultTest,
    ::testing::Values(MidMoveFault{"OpeningTheCopy", "open@.tmp#2=ENOSPC", "No space left on device"},
                      MidMoveFault{"ReadingTheSource", "read@/in/#2=EIO", "Input/output error", true},
                      MidMoveFault{"WritingTheCopy", "write@/merge/#3=ENOSPC", "No space left on device"},
                      MidMoveFault{"SettingItsWriteTime", "utimens=EPERM", "Operation not permitted"},
                      MidMoveFault{"FlushingIt", "fsync@/merge/#2=EIO", "Input/output error"},
                      closingIt,
                      MidMoveFault{"PuttingItInPlace", "rename@/merge/#2=EIO", "Input/output error"}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

struct SourceLeftBehind {
  const char* what;
  const char* faults;
  int exitStatus;
  const char* lastLine;  // of the interrupted run
};

class SourceLeftBehindTest : public CrossDeviceTest, public ::testing::WithParamInterface<SourceLeftBehind> {};

// Once the copy stands in the merge directory, the file is there twice until the
// source goes. The next run must see that the data arrived already and only
// remove the source, so the boards are not counted twice.
TEST_P(SourceLeftBehindTest, NextRunRemovesTheSourceWithoutMovingItAgain) {
  writeFile(in() / "3_045012.mc", threeBoards);
  const DataLedger ledger = ledgerOfInput();

  const ToolRun interrupted = runAcrossDevices(GetParam().faults);

  EXPECT_EQ(interrupted.exitStatus, GetParam().exitStatus);
  EXPECT_TRUE(interrupted.output.ends_with("-> moving 3_045012.mc to <tmp>/merge/3_045012.mc\n" +
                                           std::string(GetParam().lastLine)))
      << interrupted.output;
  EXPECT_EQ(readFile(merge() / "3_045012.mc"), threeBoards);
  EXPECT_EQ(readFile(in() / "3_045012.mc"), threeBoards);

  const ToolRun next = run(standardArguments(false));

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(next.output,
            startOfRun(false) +
                "\n" + lines::leftPending("3_045000.mc") +
                "\n-> found <tmp>/in/3_045012.mc\n"
                "-> kiln=3, run=45, pkg=12\n"
                "-> WARNING: file <tmp>/merge/3_045012.mc already holds the same data, so not moving 3_045012.mc\n"
                "-> scheduling summary file \"3_045000.mc\" to be rebuilt once all .mc files are copied\n"
                "\n-> looking for files to remove...\n"
                "-> removing <tmp>/in/3_045012.mc\n"
                "\n-> looking for summary files to rebuild...\n"
                "\n-> rebuilding kiln=3, run=45, pkg=0 (<tmp>/merge/3_045000.mc)\n"
                "-> found kiln=3, run=45, pkg=12 (3_045012.mc)\n"
                "-> reading boards from 3_045012.mc [3]\n"
                "-> boards=3, avg=17.5833, sd=8.80893\n" +
                report(1, 0, 0, 0, 1, 3));
  EXPECT_EQ(ledger.problems(in(), merge(), true), std::vector<std::string>{});
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), summaryOfThreeBoards);
  EXPECT_FALSE(stdfs::exists(merge() / ".mcmerge-pending"));
}

// Killed after a hang at the removal, so that the log holds every line up to
// it. The sources of a group are removed once all its steps are done and the
// names of their copies durable, so the step's last line comes before.
INSTANTIATE_TEST_SUITE_P(
    AfterTheCopyIsInPlace, SourceLeftBehindTest,
    ::testing::Values(SourceLeftBehind{"Killed", "unlink@/in/#1=KILL 2000", killedStatus,
                                       "-> scheduling summary file \"3_045000.mc\" to be rebuilt once all .mc files "
                                       "are copied\n"},
                      SourceLeftBehind{"KilledAtTheFlushBeforeIt", "fsync_directory@/merge#1=KILL 2000", killedStatus,
                                       "-> scheduling summary file \"3_045000.mc\" to be rebuilt once all .mc files "
                                       "are copied\n"},
                      SourceLeftBehind{"RemovalRefused", "unlink@/in/#1=EACCES", 2,
                                       "-> scheduling summary file \"3_045000.mc\" to be rebuilt once all .mc files "
                                       "are copied\n"
                                       "Error occured: remove: Permission denied: \"<tmp>/in/3_045012.mc\"\n"}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

}  // namespace
}  // namespace mcmerge::test
