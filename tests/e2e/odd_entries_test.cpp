// Entries a directory should not hold but may: directories and links under data
// file names, link loops, dangling links, names that are not text.

#include <map>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "data_ledger.h"
#include "fs/path_text.h"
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
  std::vector<std::string> lines;  // each must appear; an error line last ends the output
  const char* arrivalEndsAs;       // where in/3_045012.mc ends up; empty: it stays
};

// What the system says when a file is renamed over a directory.
#ifdef _WIN32
const std::string renamingOverADirectory = std::error_code(ERROR_ACCESS_DENIED, std::system_category()).message();
#else
const std::string renamingOverADirectory = "Is a directory";
#endif

class OddEntryTest : public ToolTest, public ::testing::WithParamInterface<OddEntry> {};

TEST_P(OddEntryTest, IsLeftAloneAndLosesNoData) {
  const OddEntry& odd = GetParam();
  writeFile(in() / "3_045012.mc", threeBoards);
  const stdfs::path entry = root() / odd.directory / odd.name;
  if (*odd.linkTarget == '\0') {
    stdfs::create_directory(entry);
  } else {
    MCMERGE_SKIP_WITHOUT_SYMBOLIC_LINKS();
    stdfs::create_symlink(odd.linkTarget, entry);
  }
  DataLedger ledger;
  ledger.addDirectory(in(), false);

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, odd.exitStatus);
  for (const std::string& line : odd.lines) EXPECT_NE(result.output.find(line + "\n"), std::string::npos) << line;
  if (odd.lines.back().starts_with("Error occured: ")) {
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
                 {"Error occured: rename: " + renamingOverADirectory + ": \"<tmp>/merge/3_045000.mc\""},
                 "3_045012.mc"},
        OddEntry{"DirectoryUnderADataNameInInput", "in", "3_045013.mc", "", 0,
                 {"-> boards=3, avg=17.5833, sd=8.80893"}, "3_045012.mc"},
        // A link in the input is never followed, so a loop is just another link.
        OddEntry{"LinkLoopInInput", "in", "3_045099.mc", "3_045099.mc", 0,
                 {"-> skipping symbolic link \"<tmp>/in/3_045099.mc\"", "-> boards=3, avg=17.5833, sd=8.80893"},
                 "3_045012.mc"},
        // What cannot be read may hold boards: the summary waits for it.
        OddEntry{"LinkLoopAmongTheRunsDataInMerge", "merge", "3_045099.mc", "3_045099.mc", 2,
                 {"Error occured: read: Too many levels of symbolic links: \"<tmp>/merge/3_045099.mc\"",
                  "-> keeping <tmp>/merge/3_045000.mc as it was; it stays pending for the next run", "Done!"},
                 "3_045012.mc"},
        OddEntry{"LinkLoopUnderTheArrivalsNameInMerge", "merge", "3_045012.mc", "3_045012.mc", 2,
                 {"Error occured: exists: Too many levels of symbolic links: \"<tmp>/merge/3_045012.mc\""}, ""},
        OddEntry{"DanglingLinkInInput", "in", "3_045013.mc", "nowhere", 0,
                 {"-> skipping symbolic link \"<tmp>/in/3_045013.mc\"", "-> boards=3, avg=17.5833, sd=8.80893"},
                 "3_045012.mc"},
        // A dangling link counts as absent when the name is chosen, but the move
        // never replaces an entry, so the file stays rather than destroy the link.
        OddEntry{"DanglingLinkUnderTheArrivalsNameInMerge", "merge", "3_045012.mc", "nowhere", 2,
                 {"Error occured: rename: File exists: \"<tmp>/in/3_045012.mc\", \"<tmp>/merge/3_045012.mc\"",
                  "-> leaving 3_045012.mc in the input directory for the next run",
                  "Number of .mc files left in input dir by errors ...... 1"},
                 ""}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

struct StrangeName {
  const char* what;
  std::string name;
  std::string quoted;  // as the skipping line shows it
  std::string shown;   // as the found line shows it, when not as it is
};

class StrangeNameTest : public ToolTest, public ::testing::WithParamInterface<StrangeName> {};

// Whatever a name holds, a name that is not a data file name is reported as it
// is, in UTF-8 on Windows, with control bytes and bytes that are not UTF-8
// escaped, and the file stays where it is.
TEST_P(StrangeNameTest, IsSkippedAndLeftInPlace) {
  const StrangeName& strange = GetParam();
  writeFile(in() / fs::fromNarrow(strange.name), "12.5\n");

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, startOfRun(false) + "\n-> found <tmp>/in/" + (strange.shown.empty() ? strange.name : strange.shown) +
                               "\n-> skipping invalid file " + strange.quoted +
                               "\n\n-> looking for files to remove...\n"
                               "\n-> looking for summary files to rebuild...\n" +
                               report(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(readTree(in()), (std::map<std::string, std::string>{{strange.name, "12.5\n"}}));
  EXPECT_EQ(readTree(merge()), (std::map<std::string, std::string>{}));
}

std::vector<StrangeName> strangeNames() {
  std::vector<StrangeName> names{
      // Only the ASCII digits are digits.
      StrangeName{"FullWidthDigitInADataName", "3_045\xef\xbc\x90" "12.mc", "\"3_045\xef\xbc\x90" "12.mc\"", ""},
      // Beyond any 8-bit code page, and beyond the 16-bit plane.
      StrangeName{"NonLatinLetters", "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.mc", "\"\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.mc\"", ""},
      StrangeName{"CharacterBeyondTheBasicPlane", "3_045012\xf0\x9f\x98\x80.mc", "\"3_045012\xf0\x9f\x98\x80.mc\"", ""},
  };
#ifndef _WIN32
  // Names are bytes on POSIX systems; Windows names hold neither invalid text,
  // nor line feeds, nor double quotes or backslashes.
  names.insert(
      names.end(),
      {StrangeName{"InvalidUtf8InADataName", "3_045\xff" "12.mc", R"("3_045\xFF12.mc")", R"(3_045\xFF12.mc)"},
       StrangeName{"OnlyInvalidUtf8", "\xc3\x28\xfe.mc", R"("\xC3(\xFE.mc")", R"(\xC3(\xFE.mc)"},
       StrangeName{"LineFeedAfterADataName", "3_045012.mc\n", R"("3_045012.mc\x0A")", R"(3_045012.mc\x0A)"},
       StrangeName{"LineFeedInside", "3_045\n012.mc", R"("3_045\x0A012.mc")", R"(3_045\x0A012.mc)"},
       StrangeName{"QuoteAndBackslash", "3_045\"012\\.mc", "\"3_045\\\"012\\\\.mc\"", ""},
       // A name that would write a line of its own and colour the terminal.
       StrangeName{"LineAndTerminalCodes", "evil\n-> Done!\x1b[31mX\x1b[0m.mc",
                   R"("evil\x0A-> Done!\x1B[31mX\x1B[0m.mc")", R"(evil\x0A-> Done!\x1B[31mX\x1B[0m.mc)"},
       StrangeName{"BellReturnTabAndDelete", "bell\x07return\rtab\tdelete\x7f.mc",
                   R"("bell\x07return\x0Dtab\x09delete\x7F.mc")", R"(bell\x07return\x0Dtab\x09delete\x7F.mc)"},
       // Text that reads like an escape stays apart from one: quoted, its
       // backslash is doubled.
       StrangeName{"LooksEscaped", R"(a\x1B.mc)", R"("a\\x1B.mc")", ""}});
#endif
  return names;
}

INSTANTIATE_TEST_SUITE_P(InTheInputDirectory, StrangeNameTest, ::testing::ValuesIn(strangeNames()),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

}  // namespace
}  // namespace mcmerge::test
