/*
 * Runs the tool on one arriving data file whose own name, and sometimes further ones, is already
 * held by other data in the merge directory. The package number, the last three digits of the
 * name, is then raised in steps of 200 modulo 1000 until a free name turns up. One suite leaves a
 * name free and expects the file to be moved there and the run's summary rebuilt. The other takes
 * every candidate and expects the file to stay in the input with exit status 2. Both compare the
 * printed output and the input, merge and backup trees.
 */
#include <map>
#include <string>
#include <vector>

#include "board_files.h"
#include "merge_lines.h"
#include "run_output.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;
using namespace lines;

// The text differs for each name, so an overwritten or swapped file shows up when the trees are
// compared. It holds no boards, so a taken file adds nothing to the totals of a rebuild.
std::string contentHeldBy(const std::string& name) { return boards::headerOnly("already merged as " + name); }

struct RaiseCase {
  const char* label;
  std::string arriving;
  std::vector<std::string> taken;  // names in the merge directory holding other data
  std::string finalName;
};

class PackageRaiseTest : public ToolTest, public ::testing::WithParamInterface<RaiseCase> {};

TEST_P(PackageRaiseTest, TakenNameMovesTheFileToTheFirstFreeRaisedName) {
  const RaiseCase& raise = GetParam();
  std::filesystem::create_directories(backup());
  writeFile(in() / raise.arriving, boards::tenAndTwelve);
  // Serves twice: as the source of the files written now and as the baseline for the merge
  // directory after the run.
  Tree mergeBefore;
  for (const std::string& name : raise.taken) mergeBefore[name] = contentHeldBy(name);
  for (const auto& [name, content] : mergeBefore) writeFile(merge() / name, content);

  const ToolRun result = run(standardArguments(true));

  EXPECT_EQ(result.exitStatus, 0);
  std::string rebuild = rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc");
  // Taken files are expected in the order they were tried, with 0 boards each, and the raised file
  // last with 2. After a wrap this is not name order: 850, 050, 250, then 450.
  for (const std::string& name : raise.taken) rebuild += reading(identityOf(name), name, 0);
  rebuild += reading(identityOf(raise.finalName), raise.finalName, 2) + boardTotals(boards::resultOfTwo);
  // The fifth number of the report counts the data files read for the summary: with four names
  // taken it is 4 + 1 = 5. The sixth is the boards, 2, all from the arriving file.
  const std::string expected =
      startOfRun(true) + found(raise.arriving) + identity(identityOf(raise.arriving)) +
      backingUp(raise.arriving) + raising(raise.arriving, raise.finalName) +
      moving(raise.arriving, raise.finalName) + scheduling("3_045000.mc") + removalPhase + rebuildPhase + rebuild +
      report(1, 1, 1, 1, static_cast<unsigned>(raise.taken.size()) + 1, 2);
  EXPECT_EQ(RunOutput::of(result.output), RunOutput::of(expected));

  // The earlier files must survive unchanged; only the raised file and the summary are new.
  Tree mergeAfter = mergeBefore;
  mergeAfter[raise.finalName] = boards::tenAndTwelve;
  mergeAfter["3_045000.mc"] = boards::summaryOfTwo;
  EXPECT_EQ(readTree(merge()), mergeAfter);
  // The backup keeps the name the file arrived with, not the raised one.
  EXPECT_EQ(readTree(backup()), (Tree{{raise.arriving, boards::tenAndTwelve}}));
  EXPECT_EQ(readTree(in()), Tree{});
}

// Worked steps: 999 + 200 = 1199 gives 199, and 850 + 200 = 1050 gives 050. For 800 the sum 1000
// gives 000, the summary's own name, so that step is passed over and 200 comes next.
INSTANTIATE_TEST_SUITE_P(
    RaisedBy200Modulo1000, PackageRaiseTest,
    ::testing::Values(RaiseCase{"OwnNameTaken", "3_045012.mc", {"3_045012.mc"}, "3_045212.mc"},
                      RaiseCase{"FirstRaiseTaken", "3_045012.mc", {"3_045012.mc", "3_045212.mc"}, "3_045412.mc"},
                      RaiseCase{"OnlyLastRaiseFree",
                                "3_045012.mc",
                                {"3_045012.mc", "3_045212.mc", "3_045412.mc", "3_045612.mc"},
                                "3_045812.mc"},
                      RaiseCase{"Package001", "3_045001.mc", {"3_045001.mc"}, "3_045201.mc"},
                      RaiseCase{"Package999WrapsAround", "3_045999.mc", {"3_045999.mc"}, "3_045199.mc"},
                      RaiseCase{"Package850WrapsAround", "3_045850.mc", {"3_045850.mc"}, "3_045050.mc"},
                      RaiseCase{"Package850AfterTheWrap",
                                "3_045850.mc",
                                {"3_045850.mc", "3_045050.mc", "3_045250.mc"},
                                "3_045450.mc"},
                      RaiseCase{"Package800SkipsTheSummaryName", "3_045800.mc", {"3_045800.mc"}, "3_045200.mc"},
                      RaiseCase{"Package800LastCandidate",
                                "3_045800.mc",
                                {"3_045800.mc", "3_045200.mc", "3_045400.mc"},
                                "3_045600.mc"}),
    [](const ::testing::TestParamInfo<RaiseCase>& testCase) { return std::string(testCase.param.label); });

struct ExhaustedCase {
  const char* label;
  std::string arriving;
  // Has to list every candidate, the arriving name included; with one left out the file would be
  // moved there instead.
  std::vector<std::string> taken;
  std::string packagesTried;  // as the line after the error names them
};

class EveryRaisedNameTakenTest : public ToolTest, public ::testing::WithParamInterface<ExhaustedCase> {};

// The file stays for the operator to look at; the run goes on with the other
// files and ends with status 2.
TEST_P(EveryRaisedNameTakenTest, FileStaysInTheInputAndNothingIsReplaced) {
  const ExhaustedCase& exhausted = GetParam();
  std::filesystem::create_directories(backup());
  writeFile(in() / exhausted.arriving, boards::tenAndTwelve);
  Tree mergeBefore;
  for (const std::string& name : exhausted.taken) mergeBefore[name] = contentHeldBy(name);
  for (const auto& [name, content] : mergeBefore) writeFile(merge() / name, content);

  const ToolRun result = run(standardArguments(true));

  EXPECT_EQ(result.exitStatus, 2);
  // The rename error names the file's own name as the target, not the last one tried; the numbers
  // tried follow separately. The removal and rebuild phases still print their headings, with
  // nothing under them.
  EXPECT_EQ(result.output, startOfRun(true) + found(exhausted.arriving) +
                               identity(identityOf(exhausted.arriving)) + backingUp(exhausted.arriving) +
                               leftWithEveryNameTaken(
                                   fileSystemError("rename", std::errc::file_exists,
                                                   {inPath(exhausted.arriving), mergePath(exhausted.arriving)}),
                                   exhausted.arriving, exhausted.packagesTried) +
                               removalPhase + rebuildPhase + report(0, 1, 0, 0, 0, 0, 1));
  EXPECT_EQ(readTree(in()), (Tree{{exhausted.arriving, boards::tenAndTwelve}}));
  // Equality also rules out a new summary or a pending list left behind, since either would appear
  // in the tree.
  EXPECT_EQ(readTree(merge()), mergeBefore);
  // The backup made before the failure stays.
  EXPECT_EQ(readTree(backup()), (Tree{{exhausted.arriving, boards::tenAndTwelve}}));
}

// Five raises add 1000 and lead back to the start, as in 012, 212, 412, 612, 812, 012, so five
// names exhaust the candidates unless 000 is among them.
INSTANTIATE_TEST_SUITE_P(
    AllCandidatesTaken, EveryRaisedNameTakenTest,
    ::testing::Values(
        ExhaustedCase{"Package012",
                      "3_045012.mc",
                      {"3_045012.mc", "3_045212.mc", "3_045412.mc", "3_045612.mc", "3_045812.mc"},
                      "012, 212, 412, 612, 812"},
        // 800 has one candidate fewer: raising it by 200 would give the summary's name.
        ExhaustedCase{"Package800",
                      "3_045800.mc",
                      {"3_045800.mc", "3_045200.mc", "3_045400.mc", "3_045600.mc"},
                      "800, 200, 400, 600"},
        // The run is named as a number, as the error line's path shows it in full.
        ExhaustedCase{"Run007Package999",
                      "7_007999.mc",
                      {"7_007999.mc", "7_007199.mc", "7_007399.mc", "7_007599.mc", "7_007799.mc"},
                      "999, 199, 399, 599, 799"}),
    [](const ::testing::TestParamInfo<ExhaustedCase>& testCase) { return std::string(testCase.param.label); });

}  // namespace
}  // namespace mcmerge::test
