// Entries a directory should not hold but may: directories and links under data
// file names, link loops, dangling links, names that are not text.

#include <map>
#include <string>
#include <vector>

#include "data_ledger.h"
#include "sample_data.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;

struct OddEntry {
  const char* what;
  const char* directory;  // "in" or "merge"
  const char* name;
  const char* linkTarget;  // empty: a directory
  int exitStatus;
  std::vector<std::string> lines;  // each must appear; with status 2 the last ends the output
  const char* arrivalEndsAs;       // where in/3_045012.mc ends up; empty: it stays
};

class OddEntryTest : public ToolTest, public ::testing::WithParamInterface<OddEntry> {};

TEST_P(OddEntryTest, IsLeftAloneAndLosesNoData) {
  const OddEntry& odd = GetParam();
  writeFile(in() / "3_045012.mc", threeBoards);
  const stdfs::path entry = root() / odd.directory / odd.name;
  if (*odd.linkTarget == '\0') {
    stdfs::create_directory(entry);
  } else {
    stdfs::create_symlink(odd.linkTarget, entry);
  }
  DataLedger ledger;
  ledger.addDirectory(in(), false);

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, odd.exitStatus);
  for (const std::string& line : odd.lines) EXPECT_NE(result.output.find(line + "\n"), std::string::npos) << line;
  if (odd.exitStatus == 2) {
    EXPECT_TRUE(result.output.ends_with(odd.lines.back() + "\n")) << result.output;
  }
  EXPECT_EQ(ledger.problems(in(), merge(), false), std::vector<std::string>{});
  if (*odd.arrivalEndsAs == '\0') {
    EXPECT_EQ(readFile(in() / "3_045012.mc"), threeBoards);
  } else {
    EXPECT_EQ(readFile(merge() / odd.arrivalEndsAs), threeBoards);
  }
  if (*odd.linkTarget == '\0') {
    EXPECT_TRUE(stdfs::is_directory(stdfs::symlink_status(entry)));
  } else {
    EXPECT_EQ(stdfs::read_symlink(entry), odd.linkTarget);
  }
  EXPECT_EQ(temporaryFilesIn(merge()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    InTheInputOrMergeDirectory, OddEntryTest,
    ::testing::Values(
        OddEntry{"DirectoryUnderTheArrivalsNameInMerge", "merge", "3_045012.mc", "", 0,
                 {"-> WARNING: file <tmp>/merge/3_045012.mc already exists, so increasing the package number: "
                  "3_045212.mc",
                  "-> WARNING: cannot read 3_045012.mc: Is a directory", "-> boards=3, avg=17.5833, sd=8.80893"},
                 "3_045212.mc"},
        // The summary cannot replace a directory: the run ends, the list keeps the summary pending.
        OddEntry{"DirectoryUnderTheSummaryName", "merge", "3_045000.mc", "", 2,
                 {"Error occured: rename: Is a directory: \"<tmp>/merge/3_045000.mc\""}, "3_045012.mc"},
        OddEntry{"DirectoryUnderADataNameInInput", "in", "3_045013.mc", "", 0,
                 {"-> boards=3, avg=17.5833, sd=8.80893"}, "3_045012.mc"},
        // The status of a looping entry cannot be read, which ends the listing.
        OddEntry{"LinkLoopInInput", "in", "3_045099.mc", "3_045099.mc", 2,
                 {"Error occured: directory_entry::status: Too many levels of symbolic links: "
                  "\"<tmp>/in/3_045099.mc\""},
                 ""},
        OddEntry{"LinkLoopAmongTheRunsDataInMerge", "merge", "3_045099.mc", "3_045099.mc", 0,
                 {"-> WARNING: cannot read 3_045099.mc: Too many levels of symbolic links",
                  "-> boards=3, avg=17.5833, sd=8.80893"},
                 "3_045012.mc"},
        OddEntry{"LinkLoopUnderTheArrivalsNameInMerge", "merge", "3_045012.mc", "3_045012.mc", 2,
                 {"Error occured: exists: Too many levels of symbolic links: \"<tmp>/merge/3_045012.mc\""}, ""},
        OddEntry{"DanglingLinkInInput", "in", "3_045013.mc", "nowhere", 0,
                 {"-> boards=3, avg=17.5833, sd=8.80893"}, "3_045012.mc"},
        // A dangling link counts as absent when the name is chosen, but the move
        // never replaces an entry, so the run ends rather than destroy the link.
        OddEntry{"DanglingLinkUnderTheArrivalsNameInMerge", "merge", "3_045012.mc", "nowhere", 2,
                 {"Error occured: rename: File exists: \"<tmp>/in/3_045012.mc\", \"<tmp>/merge/3_045012.mc\""}, ""}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

struct StrangeName {
  const char* what;
  std::string name;
  std::string quoted;  // as the skipping line shows it
};

class StrangeNameTest : public ToolTest, public ::testing::WithParamInterface<StrangeName> {};

// Names are bytes on this system: whatever they hold, a name that is not a data
// file name is reported as it is and the file stays where it is.
TEST_P(StrangeNameTest, IsSkippedAndLeftInPlace) {
  const StrangeName& strange = GetParam();
  writeFile(in() / strange.name, "12.5\n");

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startOfRun(false) + "\n-> found <tmp>/in/" + strange.name +
                               "\n-> skipping invalid file " + strange.quoted +
                               "\n\n-> looking for files to remove...\n"
                               "\n-> looking for summary files to rebuild...\n" +
                               report(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(readTree(in()), (std::map<std::string, std::string>{{strange.name, "12.5\n"}}));
  EXPECT_EQ(readTree(merge()), (std::map<std::string, std::string>{}));
}

INSTANTIATE_TEST_SUITE_P(
    InTheInputDirectory, StrangeNameTest,
    ::testing::Values(StrangeName{"InvalidUtf8InADataName", "3_045\xff" "12.mc", "\"3_045\xff" "12.mc\""},
                      StrangeName{"OnlyInvalidUtf8", "\xc3\x28\xfe.mc", "\"\xc3\x28\xfe.mc\""},
                      StrangeName{"LineFeedAfterADataName", "3_045012.mc\n", "\"3_045012.mc\n\""},
                      StrangeName{"LineFeedInside", "3_045\n012.mc", "\"3_045\n012.mc\""},
                      StrangeName{"QuoteAndBackslash", "3_045\"012\\.mc", "\"3_045\\\"012\\\\.mc\""}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

}  // namespace
}  // namespace mcmerge::test
