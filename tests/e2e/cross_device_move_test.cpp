#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "board_files.h"
#include "fault_plan.h"
#include "merge_lines.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;
using namespace lines;

// Several copy buffers long, so that a failure can strike in the middle of the
// copy; the long first line is ignored by the rebuild, which reads two boards.
const std::string largeDataFile = std::string(200000, 'h') + "\n10,12\n";

// Every rename out of the input directory reports another file system, so the
// move has to copy the file and remove the source.
const std::string acrossDevices = "rename@/in/=EXDEV";

class CrossDeviceMoveTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    writeFile(in() / "3_045012.mc", largeDataFile);
    setAge(in() / "3_045012.mc", 3600);
    arrivedTime_ = std::filesystem::last_write_time(in() / "3_045012.mc");
  }

  ToolRun runWithFaults(const std::string& plan, bool withBackup) {
    ToolOptions options;
    options.environment = {{"MCMERGE_FAULTS", plan}};
    return run(standardArguments(withBackup), options, faultInjectedBinary);
  }

  std::string stepUpToTheMove(bool withBackup) const {
    return startOfRun(withBackup) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
           (withBackup ? backingUp("3_045012.mc") : "") + moving("3_045012.mc", "3_045012.mc");
  }

  std::filesystem::file_time_type arrivedTime_;
};

TEST_F(CrossDeviceMoveTest, FileArrivesWholeWithItsLastWriteTimeAndTheSourceIsGone) {
  std::filesystem::create_directories(backup());

  const ToolRun result = runWithFaults(acrossDevices, true);

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, stepUpToTheMove(true) + scheduling("3_045000.mc") + removalPhase + rebuildPhase +
                               rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                               reading("kiln=3, run=45, pkg=12", "3_045012.mc", 2) +
                               boardTotals(boards::resultOfTwo) + report(1, 1, 1, 0, 1, 2));
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readTree(merge()), (Tree{{"3_045012.mc", largeDataFile}, {"3_045000.mc", boards::summaryOfTwo}}));
  EXPECT_EQ(readTree(backup()), (Tree{{"3_045012.mc", largeDataFile}}));
  EXPECT_EQ(std::filesystem::last_write_time(merge() / "3_045012.mc"), arrivedTime_);
}

struct InterruptedCopyCase {
  const char* label;
  std::string faults;  // in addition to the move across devices
  int exitStatus;
  std::optional<std::string> errorMessage;  // nothing: the process was killed
  bool copyCompleted;
  // Between the move's line and the error: the source of a copy is removed
  // once its group's steps are done and the copy's name is durable.
  std::string linesBeforeError;
};

class InterruptedCrossDeviceMoveTest : public CrossDeviceMoveTest,
                                       public ::testing::WithParamInterface<InterruptedCopyCase> {};

TEST_P(InterruptedCrossDeviceMoveTest, SourceStaysIntactAndNoPartialDataFileAppears) {
  const InterruptedCopyCase& interruption = GetParam();

  const ToolRun result = runWithFaults(acrossDevices + ";" + interruption.faults, false);

  EXPECT_EQ(result.exitStatus, interruption.exitStatus);
  EXPECT_EQ(result.output,
            stepUpToTheMove(false) + interruption.linesBeforeError +
                (interruption.errorMessage ? errorLine(*interruption.errorMessage) : ""));
  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", largeDataFile}}));
  EXPECT_EQ(std::filesystem::last_write_time(in() / "3_045012.mc"), arrivedTime_);

  // The kiln run was noted as pending before the move began, so the next run
  // rebuilds its summary whatever became of this one.
  const std::pair<const std::string, std::string> pendingList{".mcmerge-pending", "3_045000.mc\n"};
  if (interruption.copyCompleted) {
    EXPECT_EQ(readTree(merge()), (Tree{{"3_045012.mc", largeDataFile}, pendingList}));
  } else if (interruption.errorMessage) {
    EXPECT_EQ(readTree(merge()), Tree{pendingList});
  } else {
    // A killed process cannot tidy up, but what it leaves must not pass for a data file.
    const std::regex dataFileName(R"(\d_\d{6}\.mc)");
    for (const auto& [name, content] : readTree(merge())) {
      EXPECT_FALSE(std::regex_match(name, dataFileName)) << name << " appeared in the merge directory";
    }
  }
}

const std::vector<std::string> movePaths{inPath("3_045012.mc"), mergePath("3_045012.mc")};

INSTANTIATE_TEST_SUITE_P(
    Faults, InterruptedCrossDeviceMoveTest,
    ::testing::Values(
        InterruptedCopyCase{"DiskFullMidCopy", "write@-3_045012.mc.tmp#2=ENOSPC", 2,
                            fileSystemError("rename", std::errc::no_space_on_device, movePaths), false, ""},
        InterruptedCopyCase{"FlushFails", "fsync@-3_045012.mc.tmp=EIO", 2,
                            fileSystemError("rename", std::errc::io_error, movePaths), false, ""},
        InterruptedCopyCase{"PuttingTheCopyInPlaceFails", "rename@-3_045012.mc.tmp=EIO", 2,
                            fileSystemError("rename", std::errc::io_error, movePaths), false, ""},
        // Hung before the kill, so that the log holds every line up to the move.
        InterruptedCopyCase{"KilledMidCopy", "write@-3_045012.mc.tmp#2=KILL 2000", killedStatus, std::nullopt, false,
                            ""},
        // The copy is complete and in place; the source stays for the next run to recognise.
        InterruptedCopyCase{"SourceCannotBeRemoved", "unlink@/in/=EACCES", 2,
                            fileSystemError("remove", std::errc::permission_denied, {inPath("3_045012.mc")}),
                            true, scheduling("3_045000.mc")},
        // Killed at the flush that makes the copy's name durable: the source has not left yet.
        InterruptedCopyCase{"KilledBeforeTheCopysNameIsDurable", "fsync_directory@/merge=KILL 2000", killedStatus,
                            std::nullopt, true, scheduling("3_045000.mc")}),
    [](const ::testing::TestParamInfo<InterruptedCopyCase>& testCase) { return std::string(testCase.param.label); });

}  // namespace
}  // namespace mcmerge::test
