// A disk that fills up during a run: the run ends with status 2 and its error
// line, no data is lost, no real name holds a partial file, the earlier summary
// stays, and once there is room again the next run finishes the work.

#include <memory>
#include <string>
#include <vector>

#include "data_ledger.h"
#include "merge_lines.h"
#include "sample_data.h"
#include "scoped_tmpfs.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;

enum class FullPlace { mergeDirectory, backupDirectory, wholeScratch };

struct DiskFull {
  const char* what;
  FullPlace place;         // what lies on the small file system
  int pagesLeft;           // one-page files that still fit when the run starts
  const char* seamFaults;  // the same fault through the seam, where mounting is not allowed
  bool withBackup;
  const char* errorLine;
  bool leavesPendingList;
};

class DiskFullTest : public ToolTest, public ::testing::WithParamInterface<DiskFull> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    const DiskFull& full = GetParam();
    stdfs::create_directories(mountPoint());
    tmpfs_ = ScopedTmpfs::tryMount(mountPoint(), 256 * 1024);
    stdfs::create_directories(in());
    stdfs::create_directories(merge());
    if (full.withBackup) stdfs::create_directories(backup());
  }

  // Fills the small file system once the scene is set.
  void fillUp() const {
    if (tmpfs_) tmpfs_->fillUp(fillerName, static_cast<std::size_t>(GetParam().pagesLeft));
  }

  void makeRoom() const { stdfs::remove(mountPoint() / fillerName); }

  ToolRun runOnFullDisk() {
    ToolOptions options;
    if (!tmpfs_) options.environment = {{"MCMERGE_FAULTS", GetParam().seamFaults}};
    return run(standardArguments(GetParam().withBackup), options, faultInjectedBinary);
  }

  static constexpr const char* fillerName = "filler";

 private:
  // Where the small file system goes: the directory whose space runs out.
  stdfs::path mountPoint() const {
    switch (GetParam().place) {
      case FullPlace::mergeDirectory:
        return merge();
      case FullPlace::backupDirectory:
        return backup();
      case FullPlace::wholeScratch:
        break;
    }
    return root();
  }

  std::unique_ptr<ScopedTmpfs> tmpfs_;
};

TEST_P(DiskFullTest, EndsTheRunWithoutLosingOrTruncatingAnything) {
  const DiskFull& full = GetParam();
  writeFile(in() / "3_045012.mc", threeBoards);
  writeFile(merge() / "3_045000.mc", "earlier summary\r\n");
  DataLedger ledger;
  ledger.addDirectory(in(), false);
  fillUp();

  const ToolRun result = runOnFullDisk();

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_TRUE(result.output.ends_with(std::string(full.errorLine) + "\n")) << result.output;
  EXPECT_EQ(ledger.problems(in(), merge(), false), std::vector<std::string>{});
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), "earlier summary\r\n");
  EXPECT_EQ(temporaryFilesIn(merge()), std::vector<std::string>{});
  if (full.withBackup) {
    EXPECT_FALSE(stdfs::exists(backup() / "3_045012.mc"));
    EXPECT_EQ(temporaryFilesIn(backup()), std::vector<std::string>{});
  }
  EXPECT_EQ(stdfs::exists(merge() / ".mcmerge-pending"), full.leavesPendingList);

  makeRoom();
  const ToolRun next = run(standardArguments(full.withBackup));

  EXPECT_EQ(next.exitStatus, 0) << next.output;
  EXPECT_EQ(next.output.find(lines::leftPending("3_045000.mc")) !=
                std::string::npos,
            full.leavesPendingList)
      << next.output;
  EXPECT_EQ(ledger.problems(in(), merge(), true), std::vector<std::string>{});
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), summaryOfThreeBoards);
  EXPECT_FALSE(stdfs::exists(merge() / ".mcmerge-pending"));
  if (full.withBackup) {
    EXPECT_EQ(readFile(backup() / "3_045012.mc"), threeBoards);
  }
}

INSTANTIATE_TEST_SUITE_P(
    WhereverTheSpaceRunsOut, DiskFullTest,
    ::testing::Values(
        DiskFull{"MergeDirectoryBeforeThePendingList", FullPlace::mergeDirectory, 0, "write@/merge/=ENOSPC", false,
                 "Error occured: write: No space left on device: \"<tmp>/merge/.mcmerge-pending\"", false},
        // The input lies on another device, so the move copies, and the copy finds no room.
        DiskFull{"MergeDirectoryDuringTheMove", FullPlace::mergeDirectory, 1,
                 "write@/merge/#2=ENOSPC;rename@/in/=EXDEV", false,
                 "Error occured: rename: No space left on device: \"<tmp>/in/3_045012.mc\", "
                 "\"<tmp>/merge/3_045012.mc\"",
                 true},
        // Input and merge directory share the device, so the move is a rename that needs no room.
        DiskFull{"MergeDirectoryAtTheSummary", FullPlace::wholeScratch, 1, "write@/merge/#2=ENOSPC", false,
                 "Error occured: write: No space left on device: \"<tmp>/merge/3_045000.mc\"", true},
        DiskFull{"BackupDirectory", FullPlace::backupDirectory, 0, "write@/backup/=ENOSPC", true,
                 "Error occured: copy_file: No space left on device: \"<tmp>/in/3_045012.mc\", "
                 "\"<tmp>/backup/3_045012.mc\"",
                 false}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

}  // namespace
}  // namespace mcmerge::test
