/*
 * Runs the tool on a scratch input directory and checks what becomes of each thing found there:
 * ignored, skipped with a line, or backed up, moved and scheduled for a summary. Each test fills
 * the input, runs the tool once, then compares the exit status, the printed account and the
 * directory trees left behind. The account has a fixed order: the steps of each file, the removal
 * of arrived summaries, the rebuilds, the report. Directory iteration has no specified order, so
 * tests with several input entries compare through RunOutput, while those with a single file
 * compare the raw text.
 */
#include <filesystem>
#include <map>
#include <string>

#include "board_files.h"
#include "merge_lines.h"
#include "run_output.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;
using namespace lines;

using PerFileStepTest = ToolTest;

// A name has to match in full: the extension is case-sensitive and nothing may follow it. A name
// that does not match costs only its own line, so the run still ends with status 0 and schedules
// nothing.
TEST_F(PerFileStepTest, InvalidNamesAreReportedQuotedAndLeftInPlace) {
  std::filesystem::create_directories(backup());
  Tree input{{"notes.txt", "a note\n"},
             {"3_045012.MC", "upper-case extension\n"},
             {"3_045012.mc.bak", "an old copy\n"}};
  std::string expected = startOfRun(true) +                                    //
                         found("notes.txt") + skipping("\"notes.txt\"") +    //
                         found("3_045012.MC") + skipping("\"3_045012.MC\"") +  //
                         found("3_045012.mc.bak") + skipping("\"3_045012.mc.bak\"");
#ifndef _WIN32  // Windows file names hold neither double quotes nor backslashes
  // The tail of this name is a valid data file name, so a check of the ending alone would accept
  // it. The skipping line puts a backslash before each quote and backslash, which keeps the end of
  // the quoted name unambiguous.
  input["odd \"name\" \\ 3_045012.mc"] = "quote and backslash\n";
  expected += found("odd \"name\" \\ 3_045012.mc") + skipping("\"odd \\\"name\\\" \\\\ 3_045012.mc\"");
#endif
  // Both phases are announced even with nothing scheduled, and the report follows with zeros
  // throughout.
  expected += removalPhase + rebuildPhase + report(0, 0, 0, 0, 0, 0);
  for (const auto& [name, content] : input) writeFile(in() / name, content);

  const ToolRun result = run(standardArguments(true));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(RunOutput::of(result.output), RunOutput::of(expected));
  EXPECT_EQ(readTree(in()), input);
  // Every run leaves a lock file in the merge directory, so this comparison relies on readTree
  // leaving that file out.
  EXPECT_EQ(readTree(merge()), Tree{});
  EXPECT_EQ(readTree(backup()), Tree{});
}

TEST_F(PerFileStepTest, DataFileIsBackedUpAndMovedKeepingItsLastWriteTime) {
  std::filesystem::create_directories(backup());
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  // An hour's age sets the file's own time clearly apart from the time of the run. With a fresh
  // file, a copy stamped with the current time could pass unnoticed.
  setAge(in() / "3_045012.mc", 3600);
  // Read back from the file system instead of computed, so the later comparisons can be exact
  // whatever resolution the file system stores.
  const auto arrivedTime = std::filesystem::last_write_time(in() / "3_045012.mc");

  const ToolRun result = run(standardArguments(true));

  EXPECT_EQ(result.exitStatus, 0);
  // The backup has to come before the move, because afterwards the file is gone from the input.
  // The name 3_045012.mc splits into kiln 3, run 045 and package 012; package 000 of the same run,
  // 3_045000.mc, is its summary.
  EXPECT_EQ(result.output, startOfRun(true) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                               backingUp("3_045012.mc") + moving("3_045012.mc", "3_045012.mc") +
                               scheduling("3_045000.mc") + removalPhase + rebuildPhase +
                               rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                               reading("kiln=3, run=45, pkg=12", "3_045012.mc", 2) + boardTotals(boards::resultOfTwo) +
                               report(1, 1, 1, 0, 1, 2));
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readTree(merge()),
            (Tree{{"3_045012.mc", boards::tenAndTwelve}, {"3_045000.mc", boards::summaryOfTwo}}));
  EXPECT_EQ(readTree(backup()), (Tree{{"3_045012.mc", boards::tenAndTwelve}}));
  EXPECT_EQ(std::filesystem::last_write_time(merge() / "3_045012.mc"), arrivedTime);
  // A rename keeps the time by itself, but a copy is a new file, so the backup shows the old time
  // only if the tool sets it.
  EXPECT_EQ(std::filesystem::last_write_time(backup() / "3_045012.mc"), arrivedTime);
}

// A summary is package 0 of its run. It gets no moving line: it is backed up, schedules its own
// rebuild and is deleted from the input in the removal phase.
TEST_F(PerFileStepTest, SummaryFileIsBackedUpScheduledThenRemovedAndRebuilt) {
  std::filesystem::create_directories(backup());
  const std::string staleSummary = "1,0001,stale summary sent along with the data\n";
  writeFile(in() / "3_045000.mc", staleSummary);

  const ToolRun result = run(standardArguments(true));

  EXPECT_EQ(result.exitStatus, 0);
  // No data file of run 45 exists, so the rebuild has no reading line and writes the summary of
  // zero boards. The arrived text must not turn up in the merge directory.
  EXPECT_EQ(result.output, startOfRun(true) + found("3_045000.mc") + identity("kiln=3, run=45, pkg=0") +
                               backingUp("3_045000.mc") + scheduling("3_045000.mc") + removalPhase +
                               removing("3_045000.mc") + rebuildPhase +
                               rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") + boardTotals(boards::resultOfNone) +
                               report(1, 1, 0, 0, 0, 0));
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readTree(merge()), (Tree{{"3_045000.mc", boards::summaryOfNone}}));
  // After the removal this backup is the only copy of the text that was sent.
  EXPECT_EQ(readTree(backup()), (Tree{{"3_045000.mc", staleSummary}}));
}

// A link would bring in whatever it names: a file outside the three
// directories (copied into the backups, counted in a summary) or another input
// file (counted twice). Every link is reported and left where it is.
TEST_F(PerFileStepTest, DirectoriesAreIgnoredAndLinksAreReportedAndLeftAlone) {
  MCMERGE_SKIP_WITHOUT_SYMBOLIC_LINKS();
  std::filesystem::create_directories(backup());
  // The directory's name would pass as a data file, so its type has to be checked as well. It gets
  // no line in the expected output, unlike the links.
  writeFile(in() / "3_045013.mc" / "3_045014.mc", "inside a directory named like a data file\n");
  std::filesystem::create_directories(root() / "elsewhere");
  std::filesystem::create_directory_symlink(root() / "elsewhere", in() / "4_001002.mc");
  // The target does not exist, so a check that follows the link would find nothing or fail. The
  // link itself has to be examined.
  std::filesystem::create_symlink("../nowhere/4_001003.mc", in() / "4_001003.mc");
  writeFile(root() / "outside" / "data.txt", boards::tenAndTwelve);
  // The target holds two valid boards. Followed, this link would raise the summary of run 45 from
  // two boards to four.
  std::filesystem::create_symlink("../outside/data.txt", in() / "3_045015.mc");
  writeFile(in() / "3_045016.mc", boards::tenAndTwelve);
  // This link names a real input file of the same run, whose two boards would be counted a second
  // time under package 17.
  std::filesystem::create_symlink("3_045016.mc", in() / "3_045017.mc");

  const ToolRun result = run(standardArguments(true));

  EXPECT_EQ(result.exitStatus, 0);
  const auto skippingLink = [](const std::string& name) {
    return "\n-> skipping symbolic link \"" + inPath(name) + "\"\n";
  };
  // Only 3_045016.mc reaches the later phases, so the report shows one data file and two boards
  // although five names in the input look like data files of kilns 3 and 4 beside the directory.
  const std::string expected = startOfRun(true) + skippingLink("4_001002.mc") + skippingLink("4_001003.mc") +
                               skippingLink("3_045015.mc") + skippingLink("3_045017.mc") + found("3_045016.mc") +
                               identity("kiln=3, run=45, pkg=16") + backingUp("3_045016.mc") +
                               moving("3_045016.mc", "3_045016.mc") + scheduling("3_045000.mc") + removalPhase +
                               rebuildPhase + rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
                               reading("kiln=3, run=45, pkg=16", "3_045016.mc", 2) +
                               boardTotals(boards::resultOfTwo) + report(1, 1, 1, 0, 1, 2);
  EXPECT_EQ(RunOutput::of(result.output), RunOutput::of(expected));
  // Links are compared by their stored target, not by what they lead to. This matters for
  // 3_045017.mc, which dangles after the run because 3_045016.mc has been moved away.
  EXPECT_EQ(readTree(in()), (Tree{{"3_045013.mc", "<dir>"},
                                  {"3_045013.mc/3_045014.mc", "inside a directory named like a data file\n"},
                                  {"4_001002.mc", "-> " + (root() / "elsewhere").string()},
                                  {"4_001003.mc", "-> ../nowhere/4_001003.mc"},
                                  {"3_045015.mc", "-> ../outside/data.txt"},
                                  {"3_045017.mc", "-> 3_045016.mc"}}));
  EXPECT_EQ(readTree(merge()),
            (Tree{{"3_045016.mc", boards::tenAndTwelve}, {"3_045000.mc", boards::summaryOfTwo}}));
  EXPECT_EQ(readTree(backup()), (Tree{{"3_045016.mc", boards::tenAndTwelve}}));
  EXPECT_EQ(readFile(root() / "outside" / "data.txt"), boards::tenAndTwelve);
}

// Each file prints its own scheduling line for 3_045000.mc, yet the run is rebuilt once.
// Rebuilding per file would repeat the work and read package 12 twice.
TEST_F(PerFileStepTest, TwoFilesOfOneKilnRunGiveOneRebuild) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  writeFile(in() / "3_045013.mc", boards::tenAndTwelveAgain);

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  // The report counts one kiln run, no backups, two moves, two data files read and 2 + 2 = 4
  // boards.
  const std::string expected =
      startOfRun(false) +  //
      found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") + moving("3_045012.mc", "3_045012.mc") +
      scheduling("3_045000.mc") +  //
      found("3_045013.mc") + identity("kiln=3, run=45, pkg=13") + moving("3_045013.mc", "3_045013.mc") +
      scheduling("3_045000.mc") +  //
      removalPhase + rebuildPhase + rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") +
      reading("kiln=3, run=45, pkg=12", "3_045012.mc", 2) + reading("kiln=3, run=45, pkg=13", "3_045013.mc", 2) +
      boardTotals(boards::resultOfFour) + report(1, 0, 2, 0, 2, 4);
  EXPECT_EQ(RunOutput::of(result.output), RunOutput::of(expected));
  EXPECT_EQ(readTree(in()), Tree{});
  EXPECT_EQ(readTree(merge()), (Tree{{"3_045012.mc", boards::tenAndTwelve},
                                     {"3_045013.mc", boards::tenAndTwelveAgain},
                                     {"3_045000.mc", boards::summaryOfFour}}));
}

// Kiln 4, run 1 tells the two sort orders apart: sorted by run first it would lead, but sorted by
// kiln first it comes after both runs of kiln 3.
TEST_F(PerFileStepTest, SummariesAreRebuiltOncePerKilnRunInKilnThenRunOrder) {
  // Tree is a sorted map, so the files are written in name order, not in the order listed here.
  // Two of them are arrived summaries, for runs that also have data files.
  const Tree input{{"4_001001.mc", boards::tenAndTwelve},      {"3_046001.mc", boards::tenAndTwelve},
                   {"3_045013.mc", boards::tenAndTwelveAgain}, {"3_045012.mc", boards::tenAndTwelve},
                   {"4_001000.mc", "sent along\n"},            {"3_045000.mc", "sent along\n"}};
  for (const auto& [name, content] : input) writeFile(in() / name, content);

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  // The removal phase names only summaries that arrived, so 3_046000.mc is rebuilt without a
  // removing line. Three kiln runs are rebuilt from four data files of two boards each, which
  // gives the 3, 4, 4 and 8 of the report.
  const std::string expected =
      startOfRun(false) +  //
      found("4_001001.mc") + identity("kiln=4, run=1, pkg=1") + moving("4_001001.mc", "4_001001.mc") +
      scheduling("4_001000.mc") +  //
      found("3_046001.mc") + identity("kiln=3, run=46, pkg=1") + moving("3_046001.mc", "3_046001.mc") +
      scheduling("3_046000.mc") +  //
      found("3_045013.mc") + identity("kiln=3, run=45, pkg=13") + moving("3_045013.mc", "3_045013.mc") +
      scheduling("3_045000.mc") +  //
      found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") + moving("3_045012.mc", "3_045012.mc") +
      scheduling("3_045000.mc") +                                                                      //
      found("4_001000.mc") + identity("kiln=4, run=1, pkg=0") + scheduling("4_001000.mc") +            //
      found("3_045000.mc") + identity("kiln=3, run=45, pkg=0") + scheduling("3_045000.mc") +           //
      removalPhase + removing("3_045000.mc") + removing("4_001000.mc") +                               //
      rebuildPhase +                                                                                   //
      rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") + reading("kiln=3, run=45, pkg=12", "3_045012.mc", 2) +
      reading("kiln=3, run=45, pkg=13", "3_045013.mc", 2) + boardTotals(boards::resultOfFour) +
      rebuilding("kiln=3, run=46, pkg=0", "3_046000.mc") + reading("kiln=3, run=46, pkg=1", "3_046001.mc", 2) +
      boardTotals(boards::resultOfTwo) +
      rebuilding("kiln=4, run=1, pkg=0", "4_001000.mc") + reading("kiln=4, run=1, pkg=1", "4_001001.mc", 2) +
      boardTotals(boards::resultOfTwo) +  //
      report(3, 0, 4, 0, 4, 8);
  EXPECT_EQ(RunOutput::of(result.output), RunOutput::of(expected));
  EXPECT_EQ(readTree(in()), Tree{});
  // The text "sent along" survives nowhere: both arrived summaries were removed, and the rebuilt
  // ones hold only figures from the data files.
  EXPECT_EQ(readTree(merge()), (Tree{{"4_001001.mc", boards::tenAndTwelve},
                                     {"3_046001.mc", boards::tenAndTwelve},
                                     {"3_045013.mc", boards::tenAndTwelveAgain},
                                     {"3_045012.mc", boards::tenAndTwelve},
                                     {"3_045000.mc", boards::summaryOfFour},
                                     {"3_046000.mc", boards::summaryOfTwo},
                                     {"4_001000.mc", boards::summaryOfTwo}}));
}

}  // namespace
}  // namespace mcmerge::test
