// Input files that another program still holds open for writing: a meter that
// writes a package in pieces and keeps the file open between them. What it
// writes after a move would land in the merged file after its summary was
// made, or, across file systems, in a file that no longer stands anywhere: such
// a file stays in the input, without an error, until the writer lets go.

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "board_files.h"
#include "fault_plan.h"
#include "merge_lines.h"
#include "scoped_tmpfs.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;
using Tree = std::map<std::string, std::string>;
using namespace lines;

const std::string firstPiece = "kiln 3 run 45\n10,";
const std::string secondPiece = "12\n";  // the two make boards::tenAndTwelve

std::string heldForWriting(const std::string& name) {
  return "-> " + inPath(name) +
         " is open for writing in another program, so leaving it in the input directory for the next run\n";
}

std::string writersUnknown(const std::string& name, std::errc reason, unsigned settleSeconds) {
  return "-> WARNING: cannot tell whether another program has " + inPath(name) + " open for writing (" +
         std::make_error_code(reason).message() + "), so in this run only --settle=" +
         std::to_string(settleSeconds) + " holds back files still being written\n";
}

/// The lines of a data file of kiln 3 or 4 merged under its own name.
std::string merged(const std::string& name, bool withBackup) {
  return found(name) + identity(identityOf(name)) + (withBackup ? backingUp(name) : "") + moving(name, name) +
         scheduling(name.substr(0, 5) + "000.mc");
}

std::string rebuiltOfTwo(const std::string& name) {
  return rebuilding("kiln=" + name.substr(0, 1) + ", run=" + std::to_string(std::stoul(name.substr(2, 3))) +
                        ", pkg=0",
                    name.substr(0, 5) + "000.mc") +
         reading(identityOf(name), name, 2) + boardTotals(boards::resultOfTwo);
}

struct Disks {
  const char* label;
  bool withBackup;
  bool acrossFileSystems;
};

// The merge directory on a memory file system of its own when this process
// may mount one; behind the fault seam's EXDEV otherwise.
class OpenForWritingTest : public ToolTest {
 protected:
  void placeMergeDirectory(bool acrossFileSystems) {
    acrossFileSystems_ = acrossFileSystems;
    if (acrossFileSystems) tmpfs_ = ScopedTmpfs::tryMount(merge(), 4 << 20);
  }

  ToolRun runWith(bool withBackup, std::string faults = "", const std::vector<std::string>& options = {}) {
    if (acrossFileSystems_ && !tmpfs_) faults += std::string(faults.empty() ? "" : ";") + "rename@/in/=EXDEV";
    std::vector<std::string> arguments = options;
    for (const std::string& argument : standardArguments(withBackup)) arguments.push_back(argument);
    ToolOptions environment;
    environment.environment = {{"MCMERGE_FAULTS", faults}};
    return run(arguments, environment, faultInjectedBinary);
  }

 private:
  bool acrossFileSystems_ = false;
  std::unique_ptr<ScopedTmpfs> tmpfs_;
};

class HeldOpenTest : public OpenForWritingTest, public ::testing::WithParamInterface<Disks> {};

// This test process is the meter: it holds the file open for writing across
// the first run and writes the rest of the package after it.
TEST_P(HeldOpenTest, StaysUntilTheWriterLetsGoAndThenArrivesWhole) {
  const Disks& disks = GetParam();
  placeMergeDirectory(disks.acrossFileSystems);
  if (disks.withBackup) stdfs::create_directories(backup());
  std::ofstream meter(in() / "3_045012.mc", std::ios::binary | std::ios::app);
  meter << firstPiece << std::flush;
  writeFile(in() / "4_046012.mc", boards::tenAndTwelve);

  const ToolRun first = runWith(disks.withBackup);

  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.output, startOfRun(disks.withBackup) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                              heldForWriting("3_045012.mc") + merged("4_046012.mc", disks.withBackup) +
                              removalPhase + rebuildPhase + rebuiltOfTwo("4_046012.mc") +
                              report(1, disks.withBackup ? 1 : 0, 1, 0, 1, 2));
  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", firstPiece}}));
  EXPECT_EQ(readTree(merge()), (Tree{{"4_046012.mc", boards::tenAndTwelve}, {"4_046000.mc", boards::summaryOfTwo}}));
  if (disks.withBackup) {
    EXPECT_EQ(readTree(backup()), (Tree{{"4_046012.mc", boards::tenAndTwelve}}));
  }

  meter << secondPiece;
  meter.close();
  const ToolRun next = runWith(disks.withBackup);

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(next.output, startOfRun(disks.withBackup) + merged("3_045012.mc", disks.withBackup) + removalPhase +
                             rebuildPhase + rebuiltOfTwo("3_045012.mc") +
                             report(1, disks.withBackup ? 1 : 0, 1, 0, 1, 2));
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readFile(merge() / "3_045012.mc"), boards::tenAndTwelve);
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), boards::summaryOfTwo);
  if (disks.withBackup) {
    EXPECT_EQ(readFile(backup() / "3_045012.mc"), boards::tenAndTwelve);
  }
}

INSTANTIATE_TEST_SUITE_P(Meters, HeldOpenTest,
                         ::testing::Values(Disks{"OneFileSystem", false, false},
                                           Disks{"OneFileSystemWithBackup", true, false},
                                           Disks{"AcrossFileSystems", false, true}),
                         caseName<Disks>);

struct LateWriter {
  const char* label;
  bool acrossFileSystems;
  const char* faults;  // the system's answer when a writer opens the file after the step began
};

class LateWriterTest : public OpenForWritingTest, public ::testing::WithParamInterface<LateWriter> {};

// A writer that opens the file after the step began is seen just before the
// move becomes final: before the rename, or across file systems before the
// source is removed, when the copy already in place is taken back.
TEST_P(LateWriterTest, IsSeenBeforeTheMoveBecomesFinal) {
  placeMergeDirectory(GetParam().acrossFileSystems);
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);

  const ToolRun first = runWith(false, GetParam().faults);

  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.output, startOfRun(false) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                              moving("3_045012.mc", "3_045012.mc") + heldForWriting("3_045012.mc") + removalPhase +
                              rebuildPhase + report(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", boards::tenAndTwelve}}));
  EXPECT_EQ(readTree(merge()), Tree{});

  const ToolRun next = runWith(false);

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readTree(merge()), (Tree{{"3_045012.mc", boards::tenAndTwelve}, {"3_045000.mc", boards::summaryOfTwo}}));
}

INSTANTIATE_TEST_SUITE_P(
    Meters, LateWriterTest,
    ::testing::Values(
        // The first answer is the step's own, when it begins.
        LateWriter{"BeforeTheRename", false, "lease@/in/3_045012.mc#2=EAGAIN"},
        // The second comes before the copy, the third once it is in place.
        LateWriter{"AfterTheCopyAcrossFileSystems", true, "lease@/in/3_045012.mc#3=EAGAIN"}),
    caseName<LateWriter>);

struct CannotTell {
  const char* label;
  const char* faults;
  std::errc reason;
  unsigned settleSeconds;
};

class CannotTellTest : public OpenForWritingTest, public ::testing::WithParamInterface<CannotTell> {};

// Without an answer from the system, the settle time is all that holds a file
// being written back: the run says so once and merges as before.
TEST_P(CannotTellTest, SaysSoOnceAndMergesAsBefore) {
  const CannotTell& refusal = GetParam();
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  writeFile(in() / "4_046012.mc", boards::tenAndTwelve);
  setAge(in() / "3_045012.mc", 3600);
  setAge(in() / "4_046012.mc", 3600);
  std::vector<std::string> options;
  if (refusal.settleSeconds > 0) options.push_back("--settle=" + std::to_string(refusal.settleSeconds));

  const ToolRun result = runWith(false, refusal.faults, options);

  EXPECT_EQ(result.exitStatus, 0);
  const std::string firstFile = found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                                writersUnknown("3_045012.mc", refusal.reason, refusal.settleSeconds) +
                                moving("3_045012.mc", "3_045012.mc") + scheduling("3_045000.mc");
  EXPECT_EQ(result.output, startOfRun(false) + firstFile + merged("4_046012.mc", false) + removalPhase +
                               rebuildPhase + rebuiltOfTwo("3_045012.mc") + rebuiltOfTwo("4_046012.mc") +
                               report(2, 0, 2, 0, 2, 4));
  EXPECT_EQ(readTree(in()), Tree{});
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CannotTellTest,
    ::testing::Values(CannotTell{"FileSystemWithoutLeases", "lease=EINVAL", std::errc::invalid_argument, 0},
                      CannotTell{"AnotherOwnersFile", "lease=EACCES", std::errc::permission_denied, 120},
                      CannotTell{"NoLocksLeft", "lease=ENOLCK", std::errc::no_lock_available, 0}),
    caseName<CannotTell>);

// The account that runs the tool may read and move a meter's files without
// owning them, and then the system does not tell it about their writers.
TEST_F(OpenForWritingTest, AFileOfAnotherOwnerIsMergedWithTheWarning) {
  MCMERGE_SKIP_WITHOUT_UNPRIVILEGED_USER();
  if (!runningAsRoot()) GTEST_SKIP() << "needs root to hand the directories to another user";
  stdfs::permissions(root(), stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec |
                                 stdfs::perms::others_read | stdfs::perms::others_exec);
  giveTreeTo(root(), unprivilegedUser());
  // Written by root after the hand-over: root's file, readable by everyone.
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  stdfs::permissions(in() / "3_045012.mc", stdfs::perms::owner_read | stdfs::perms::owner_write |
                                               stdfs::perms::group_read | stdfs::perms::others_read);
  ToolOptions asNobody;
  asNobody.runAs = unprivilegedUser();

  const ToolRun result = run(standardArguments(false), asNobody);

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startOfRun(false) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                               writersUnknown("3_045012.mc", std::errc::permission_denied, 0) +
                               moving("3_045012.mc", "3_045012.mc") + scheduling("3_045000.mc") + removalPhase +
                               rebuildPhase + rebuiltOfTwo("3_045012.mc") + report(1, 0, 1, 0, 1, 2));
}

#ifdef _WIN32
// A program that holds the file without sharing it at all keeps the tool from
// opening it; it stays, without an error, until the program lets go.
TEST_F(OpenForWritingTest, AFileInUseWithoutSharingStays) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  const HANDLE holder = ::CreateFileW((in() / "3_045012.mc").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  const ToolRun first = run(standardArguments(false));
  ::CloseHandle(holder);

  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.output, startOfRun(false) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") + "-> " +
                              inPath("3_045012.mc") +
                              " is in use by another program, so leaving it in the input directory for the next "
                              "run\n" +
                              removalPhase + rebuildPhase + report(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", boards::tenAndTwelve}}));

  const ToolRun next = run(standardArguments(false));

  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(readFile(merge() / "3_045012.mc"), boards::tenAndTwelve);
}
#endif

}  // namespace
}  // namespace mcmerge::test
