// What anyone who may drop a file into the tool's directories could try: a
// set-user-ID program to be copied by a tool that runs as root, a FIFO that
// never delivers, temporary files a killed run left behind.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "board_files.h"
#include "merge_lines.h"
#include "paused_tool.h"
#include "run_output.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;
using Tree = std::map<std::string, std::string>;
using namespace lines;

using UntrustedEntryTest = ToolTest;

#ifndef _WIN32
// Copies made as root of a file owned by someone else: the backup and, across
// file systems, the merged copy. None may keep an execute or set-ID bit.
TEST_F(UntrustedEntryTest, CopiesNeverKeepExecuteOrSetIdBits) {
  if (!runningAsRoot()) GTEST_SKIP() << "the copies of a file someone else owns are made as root";
  stdfs::create_directories(backup());
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  const auto [nobody, nogroup] = unprivilegedUser();
  ASSERT_EQ(::chown((in() / "3_045012.mc").c_str(), nobody, nogroup), 0);
  ASSERT_EQ(::chmod((in() / "3_045012.mc").c_str(), 06755), 0);
  ToolOptions acrossFileSystems;
  acrossFileSystems.environment = {{"MCMERGE_FAULTS", "rename@/in/=EXDEV"}};

  const ToolRun result = run(standardArguments(true), acrossFileSystems, faultInjectedBinary);

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  for (const stdfs::path& copy : {backup() / "3_045012.mc", merge() / "3_045012.mc"}) {
    SCOPED_TRACE(copy.string());
    EXPECT_EQ(readFile(copy), boards::tenAndTwelve);
    const stdfs::perms permissions = stdfs::status(copy).permissions();
    EXPECT_EQ(permissions & stdfs::perms(07111), stdfs::perms::none);
    EXPECT_EQ(permissions & stdfs::perms(0600), stdfs::perms(0600));
  }
}

// Opening a FIFO for reading waits for a writer that never comes: with a lock
// or a one-shot service, every later start would then be skipped in silence.
TEST_F(UntrustedEntryTest, FifoNamedLikeADataFileIsSkippedWithoutWaiting) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  ASSERT_EQ(::mkfifo((merge() / "3_045013.mc").c_str(), 0600), 0);
  ToolOptions bounded;
  bounded.killAfterMilliseconds = 20000;

  const ToolRun result = run(standardArguments(false), bounded);

  EXPECT_EQ(result.exitStatus, 0);
  const std::string expected =
      startOfRun(false) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
      moving("3_045012.mc", "3_045012.mc") + scheduling("3_045000.mc") + removalPhase + rebuildPhase +
      rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") + reading("kiln=3, run=45, pkg=12", "3_045012.mc", 2) +
      "-> found kiln=3, run=45, pkg=13 (3_045013.mc)\n-> WARNING: cannot read 3_045013.mc: Not a regular file\n" +
      boardTotals(boards::resultOfTwo) + report(1, 0, 1, 0, 2, 2);
  EXPECT_EQ(RunOutput::of(result.output), RunOutput::of(expected));
  EXPECT_EQ(readFile(merge() / "3_045000.mc"), boards::summaryOfTwo);
  EXPECT_TRUE(stdfs::is_fifo(merge() / "3_045013.mc"));
}
#endif

// A killed run leaves its temporary files behind; no later run would ever put
// them in place. The next run removes the tool's own and nothing else.
TEST_F(UntrustedEntryTest, TemporaryFilesOfAnInterruptedRunAreRemoved) {
  stdfs::create_directories(backup());
  const Tree otherFiles{{".mcmerge-notes.tmp", "not the tool's\n"},
                        {".mcmerge-12-x-3_045000.mc.tmp", "not the tool's either\n"},
                        {"3_045000.mc.tmp", "an operator's\n"}};
  for (const auto& [name, content] : otherFiles) writeFile(merge() / name, content);
  writeFile(merge() / ".mcmerge-4242-7-3_045000.mc.tmp", "3,0000");
  writeFile(merge() / ".mcmerge-4242-3-.mcmerge-pending.tmp", "3_045");
  // A copy cut short: the backup in place holds all of it and more.
  writeFile(backup() / ".mcmerge-4242-1-3_045012.mc.tmp", "kiln 3 run");
  writeFile(backup() / "3_045012.mc", "kiln 3 run 45, package 12\n");

  const ToolRun result = run(standardArguments(true));

  EXPECT_EQ(result.exitStatus, 0);
  const auto removed = [](const std::string& path) {
    return "-> removing temporary file " + path + " left by an interrupted run\n";
  };
  EXPECT_EQ(result.output, startOfRun(true) + "\n" + removed(mergePath(".mcmerge-4242-3-.mcmerge-pending.tmp")) +
                               removed(mergePath(".mcmerge-4242-7-3_045000.mc.tmp")) + "\n" +
                               removed(backupPath(".mcmerge-4242-1-3_045012.mc.tmp")) + removalPhase +
                               rebuildPhase + report(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(readTree(merge()), otherFiles);
  EXPECT_EQ(readTree(backup()), (Tree{{"3_045012.mc", "kiln 3 run 45, package 12\n"}}));
}

// What an interrupted run left, in both directories and on the pending list,
// beside more arrivals than two groups hold, so that whatever work of the
// arrivals could go on while the merge directory is listed has whole groups
// to do it with.
class LeftoversBesideArrivalsTest : public ToolTest {
 protected:
  static constexpr unsigned arrivals = 300;
  static constexpr const char* mergeLeftover = ".mcmerge-4242-7-3_045000.mc.tmp";
  static constexpr const char* backupLeftover = ".mcmerge-4242-1-3_045012.mc.tmp";

  void SetUp() override {
    ToolTest::SetUp();
    stdfs::create_directories(backup());
    writeFile(merge() / mergeLeftover, "3,0000");
    // A copy cut short of an arrival that still waits in the input directory.
    writeFile(backup() / backupLeftover, boards::tenAndTwelve.substr(0, 4));
    writeFile(merge() / ".mcmerge-pending", "4_001000.mc\n");
    writeFile(merge() / "4_001001.mc", boards::tenAndTwelve);
    for (unsigned run = 0; run < arrivals; ++run) writeFile(in() / nameOf(run, 12), boards::tenAndTwelve);
  }

  static std::string nameOf(unsigned run, unsigned package) {
    char name[16];
    std::snprintf(name, sizeof name, "3_%03u%03u.mc", run, package);
    return name;
  }

  static std::string removed(const std::string& path) {
    return "-> removing temporary file " + path + " left by an interrupted run\n";
  }
};

// However long the merge directory takes to list (held here), and whatever
// runs beside that listing, its leftovers are cleared and the pending list
// read before any arrival moves and before any arrival's lines, in the order
// and with the lines of one thing at a time.
TEST_F(LeftoversBesideArrivalsTest, LeftoversAreSettledBeforeAnyArrivalMoves) {
  const Tree arrived = readTree(in());
  const Tree mergeBefore = readTree(merge());
  PausedTool tool(standardArguments(true), "opendir@/merge#1");
  ASSERT_TRUE(tool.holds()) << "the run never listed the merge directory";
  // Let the arrivals begin as far as they may meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Tree inputWhileHeld = readTree(in());
  const Tree mergeWhileHeld = readTree(merge());
  ToolRun result = tool.finish();
  result.output = canonicalOutput(result.output, root());

  EXPECT_EQ(inputWhileHeld, arrived);
  EXPECT_EQ(mergeWhileHeld, mergeBefore);
  std::string expected = startOfRun(true) + "\n" + removed(mergePath(mergeLeftover)) + "\n" +
                         removed(backupPath(backupLeftover)) + "\n" + leftPending("4_001000.mc");
  std::string rebuilds;
  Tree merged{{"4_001001.mc", boards::tenAndTwelve}, {"4_001000.mc", boards::summaryOfTwo}};
  for (unsigned run = 0; run < arrivals; ++run) {
    const std::string name = nameOf(run, 12);
    const std::string summary = nameOf(run, 0);
    expected += found(name) + identity(identityOf(name)) + backingUp(name) + moving(name, name) + scheduling(summary);
    rebuilds += rebuilding(identityOf(summary), summary) + reading(identityOf(name), name, 2) +
                boardTotals(boards::resultOfTwo);
    merged[name] = boards::tenAndTwelve;
    merged[summary] = boards::summaryOfTwo;
  }
  rebuilds += rebuilding(identityOf("4_001000.mc"), "4_001000.mc") +
              reading(identityOf("4_001001.mc"), "4_001001.mc", 2) + boardTotals(boards::resultOfTwo);
  expected += removalPhase + rebuildPhase + rebuilds + report(arrivals + 1, arrivals, arrivals, 0, arrivals + 1,
                                                              2 * (arrivals + 1));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readTree(merge()), merged);
  EXPECT_EQ(readTree(backup()), arrived);
}

// A merge directory that cannot be listed ends the run before anything else
// happens: the backup directory's leftover stays, no arrival is touched, and
// no copy is left behind, in place or under a temporary name.
TEST_F(LeftoversBesideArrivalsTest, AnUnlistableMergeDirectoryEndsTheRunBeforeAnythingChanges) {
  const Tree arrived = readTree(in());
  const Tree mergeBefore = readTree(merge());
  const Tree backupBefore = readTree(backup());
  ToolOptions options;
  options.environment = {{"MCMERGE_FAULTS", "opendir@/merge#1=EACCES"}};

  const ToolRun result = run(standardArguments(true), options, faultInjectedBinary);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, startOfRun(true) + errorLine(fileSystemError("directory_iterator::directory_iterator",
                                                                        std::errc::permission_denied,
                                                                        {"<tmp>/merge"})));
  EXPECT_EQ(readTree(in()), arrived);
  EXPECT_EQ(readTree(merge()), mergeBefore);
  EXPECT_EQ(readTree(backup()), backupBefore);
}

}  // namespace
}  // namespace mcmerge::test
