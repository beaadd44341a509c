// A run that ends cleanly leaves a mark in the merge directory's lock file, and
// the next run trusts it instead of listing the whole directory for temporary
// files of an interrupted run. The mark must never hide such a file: it is
// cleared before a run changes anything, made only at the very end, and worth
// nothing once the lock file or the directory changed behind the tool's back.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "board_files.h"
#include "fault_plan.h"
#include "fs/directory_lock.h"
#include "merge_lines.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;
using Tree = std::map<std::string, std::string>;
using namespace lines;

const std::string lockFileName(fs::lockFileName);
// A listing of the merge directory fails; a run that needs none ends as usual.
const std::string listingRefused = "opendir@/merge=EIO";

class CleanEndTest : public ToolTest {
 protected:
  stdfs::path lockFile() const { return merge() / lockFileName; }

  // Merges `name` to the end, so that the lock file holds the mark.
  void mergeCleanly(const std::string& name) {
    writeFile(in() / name, boards::tenAndTwelve);
    const ToolRun clean = run(standardArguments(false));
    ASSERT_EQ(clean.exitStatus, 0) << clean.output;
    ASSERT_NE(readFile(lockFile()), "") << "a clean end left no mark";
  }

  ToolRun runWithFaults(const std::string& faults) {
    ToolOptions options;
    options.environment = {{"MCMERGE_FAULTS", faults}};
    return run(standardArguments(false), options, faultInjectedBinary);
  }

  std::vector<std::string> temporaryNamesInMerge() const {
    std::vector<std::string> names;
    for (const auto& [name, content] : readTree(merge()))
      if (name.starts_with(".mcmerge-") && name.ends_with(".tmp")) names.push_back(name);
    return names;
  }
};

// What stands in the lock file, or beside it, when the next run begins.
struct LockFileCase {
  const char* label;
  void (*change)(const stdfs::path& lockFile);
  bool listed;  // whether the next run must list the merge directory
};

void appendToFile(const stdfs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// Each change but the last leaves the directory's entries as they were, so
// that only the lock file's content or kind tells the mark is not to be trusted.
const LockFileCase lockFileCases[] = {
    {"LeftAsTheCleanRunMadeIt", [](const stdfs::path&) {}, false},
    {"EmptiedAsAnOlderVersionLeavesIt", [](const stdfs::path& lock) { stdfs::resize_file(lock, 0); }, true},
    {"CutShort", [](const stdfs::path& lock) { stdfs::resize_file(lock, stdfs::file_size(lock) - 2); }, true},
    {"EditedByHand", [](const stdfs::path& lock) { appendToFile(lock, "x"); }, true},
    {"HardLinkedFromElsewhere",
     [](const stdfs::path& lock) { stdfs::create_hard_link(lock, lock.parent_path().parent_path() / "lock-link"); },
     true},
    {"AnEntryAddedToTheDirectory",
     [](const stdfs::path& lock) { writeFile(lock.parent_path() / "notes.txt", "by hand\n"); }, true},
};

class LockFileTest : public CleanEndTest, public ::testing::WithParamInterface<LockFileCase> {};

INSTANTIATE_TEST_SUITE_P(Marks, LockFileTest, ::testing::ValuesIn(lockFileCases), caseName<LockFileCase>);

TEST_P(LockFileTest, OnlyAnUntouchedMarkSparesTheListing) {
  mergeCleanly("3_045012.mc");
  waitForALaterChangeTime(merge(), root());
  GetParam().change(lockFile());

  const ToolRun next = runWithFaults(listingRefused);

  if (GetParam().listed) {
    EXPECT_EQ(next.exitStatus, 2);
    EXPECT_EQ(next.output,
              startOfRun(false) + errorLine(fileSystemError("directory_iterator::directory_iterator",
                                                            std::errc::io_error, {"<tmp>/merge"})));
  } else {
    EXPECT_EQ(next.exitStatus, 0);
    EXPECT_EQ(next.output, startOfRun(false) + removalPhase + rebuildPhase + report(0, 0, 0, 0, 0, 0));
  }
}

// A temporary file planted by hand after a clean end changes the directory, so
// the next run lists it and deals with it as with any leftover, as it always
// did: the mark tells of the tool's own files only.
TEST_F(CleanEndTest, ATemporaryFilePlantedAfterACleanEndIsFoundAsAlways) {
  mergeCleanly("3_045012.mc");
  waitForALaterChangeTime(merge(), root());
  const std::string planted = ".mcmerge-1-0-3_045000.mc.tmp";
  writeFile(merge() / planted, "a summary cut short\n");

  const ToolRun next = run(standardArguments(false));

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(next.output, startOfRun(false) + "\n-> removing temporary file " + mergePath(planted) +
                             " left by an interrupted run\n" + removalPhase + rebuildPhase +
                             report(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(temporaryNamesInMerge(), std::vector<std::string>{});
}

// A file system that keeps whole seconds (ext4 with small inodes, FAT, many
// shares) gives the directory the same change time for every change within
// one second: a temporary file added in the second the mark was written in,
// here at once after its write, leaves the directory's time as the mark has
// it. The next run must not trust that mark, and finds the file.
TEST_F(CleanEndTest, ATemporaryFileAddedInTheSecondOfTheMarkIsFoundOnAWholeSecondFileSystem) {
  const std::string planted = ".mcmerge-1-0-3_045000.mc.tmp";
  ToolOptions options;
  options.environment = {{reportedTimesVariable, "whole seconds"},
                         {"MCMERGE_FAULTS", "fsync@/merge/.mcmerge-lock=PLANT " + fs::narrow(merge() / planted)}};
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  const ToolRun clean = run(standardArguments(false), options, faultInjectedBinary);
  ASSERT_EQ(clean.exitStatus, 0) << clean.output;
  ASSERT_NE(readFile(lockFile()), "") << "a clean end left no mark";
  ASSERT_EQ(temporaryNamesInMerge(), std::vector<std::string>{planted});

  options.environment.pop_back();
  const ToolRun next = run(standardArguments(false), options, faultInjectedBinary);

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(next.output, startOfRun(false) + "\n-> removing temporary file " + mergePath(planted) +
                             " left by an interrupted run\n" + removalPhase + rebuildPhase +
                             report(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(temporaryNamesInMerge(), std::vector<std::string>{});
}

// A run after a clean end, killed around the clearing of the mark, while its
// temporary file stands in the merge directory, and around the making of the
// mark. A mark may survive the kill only where no temporary file does, and the
// next run finds and clears whatever the killed one left.
struct KillCase {
  const char* label;
  const char* faults;
  bool markLeft;       // the lock file holds a mark after the kill
  bool temporaryLeft;  // a temporary file of the killed run stands in the merge directory
};

const KillCase killCases[] = {
    {"BeforeTheMarkIsCleared", "truncate@/merge/.mcmerge-lock#1=KILL", true, false},
    {"BeforeTheClearedMarkIsFlushed", "fsync@/merge/.mcmerge-lock#1=KILL", false, false},
    {"WhileASummaryWaitsUnderItsTemporaryName", "rename@3_045000.mc.tmp=KILL", false, true},
    {"BeforeTheMarkIsWritten", "write@/merge/.mcmerge-lock=KILL", false, false},
    {"BeforeTheWrittenMarkIsFlushed", "fsync@/merge/.mcmerge-lock#2=KILL", true, false},
};

class KilledAfterCleanEndTest : public CleanEndTest, public ::testing::WithParamInterface<KillCase> {};

INSTANTIATE_TEST_SUITE_P(Points, KilledAfterCleanEndTest, ::testing::ValuesIn(killCases), caseName<KillCase>);

TEST_P(KilledAfterCleanEndTest, NoMarkOutlivesATemporaryFile) {
  mergeCleanly("3_045012.mc");
  writeFile(in() / "3_045013.mc", boards::tenAndTwelve);

  const ToolRun killed = runWithFaults(GetParam().faults);

  ASSERT_EQ(killed.exitStatus, killedStatus) << killed.output;
  EXPECT_EQ(readFile(lockFile()) != "", GetParam().markLeft);
  EXPECT_EQ(temporaryNamesInMerge().size(), GetParam().temporaryLeft ? 1u : 0u);

  const ToolRun next = run(standardArguments(false));

  EXPECT_EQ(next.exitStatus, 0) << next.output;
  EXPECT_EQ(next.output.find("left by an interrupted run") != std::string::npos, GetParam().temporaryLeft)
      << next.output;
  EXPECT_EQ(readTree(merge()),
            (Tree{{"3_045012.mc", boards::tenAndTwelve},
                  {"3_045013.mc", boards::tenAndTwelve},
                  {"3_045000.mc", boards::summaryOfFour}}));
  EXPECT_NE(readFile(lockFile()), "");
}

}  // namespace
}  // namespace mcmerge::test
