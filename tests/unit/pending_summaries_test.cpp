/*
 * Checks the list of pending summaries that is kept as a text file in the merge directory. Loading
 * is tested on lists edited by hand, through the line number, text and summary given back for each
 * line. Adding is tested through the file it leaves on disk, with a list that is loaded first and
 * a write that is made to fail.
 */
#include "merge/pending_summaries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_tree.h"
#include "fs/fs_error.h"
#include "scoped_fault_hook.h"
#include "scoped_temp_dir.h"

namespace mcmerge {
namespace {

// A loaded line as "number: text -> the summary it names, or none".
std::string describe(const PendingListLine& line) {
  // Shows the trimmed text beside the parsed name, so a line that names no summary can still be
  // told from one that was dropped.
  return std::to_string(line.number) + ": " + line.text + " -> " +
         (line.summary ? line.summary->describe() + " (" + line.summary->text() + ")" : "none");
}

// The UTF-8 byte-order mark, which some editors put at the start of a file.
const std::string bom = "\xEF\xBB\xBF";

// Lists as operators leave them after editing by hand.
struct LoadCase {
  // Only shown when a comparison fails, so unlike a parameter's test name it may hold blanks and
  // commas.
  const char* label;
  std::string content;
  std::vector<std::string> lines;  // as `describe` gives them
};

const LoadCase loadCases[] = {
    {"empty", "", {}},
    {"in the file's order",
     "4_001000.mc\n3_045000.mc\n",
     {"1: 4_001000.mc -> kiln=4, run=1, pkg=0 (4_001000.mc)", "2: 3_045000.mc -> kiln=3, run=45, pkg=0 (3_045000.mc)"}},
    {"byte-order mark at the start, CR LF, no last line end",
     bom + "3_045000.mc\r\n4_001000.mc",
     {"1: 3_045000.mc -> kiln=3, run=45, pkg=0 (3_045000.mc)", "2: 4_001000.mc -> kiln=4, run=1, pkg=0 (4_001000.mc)"}},
    {"byte-order mark after the start",
     "3_045000.mc\n" + bom + "4_001000.mc\n",
     {"1: 3_045000.mc -> kiln=3, run=45, pkg=0 (3_045000.mc)", "2: " + bom + "4_001000.mc -> none"}},
    {"blanks around names",
     " 3_045000.mc \r\n\t4_001000.mc\t\r\n",
     {"1: 3_045000.mc -> kiln=3, run=45, pkg=0 (3_045000.mc)", "2: 4_001000.mc -> kiln=4, run=1, pkg=0 (4_001000.mc)"}},
    {"blank lines", bom + "\n  \n\t\r\n\r\n3_045000.mc\n\n \n",
     {"5: 3_045000.mc -> kiln=3, run=45, pkg=0 (3_045000.mc)"}},
    {"a summary named twice", "3_045000.mc\n 3_045000.mc\r\n4_001000.mc\n3_045000.mc",
     {"1: 3_045000.mc -> kiln=3, run=45, pkg=0 (3_045000.mc)", "3: 4_001000.mc -> kiln=4, run=1, pkg=0 (4_001000.mc)"}},
    {"lines that name no summary",
     "rebuild these please\n3_045012.mc\n3_045000.mc\n 3_045000.MC \r\n3_045 000.mc\nsay \"C:\\merge\"\n",
     {"1: rebuild these please -> none", "2: 3_045012.mc -> none",
      "3: 3_045000.mc -> kiln=3, run=45, pkg=0 (3_045000.mc)", "4: 3_045000.MC -> none", "5: 3_045 000.mc -> none",
      "6: say \"C:\\merge\" -> none"}},
};

TEST(PendingSummaries, LoadTakesAListEditedByHand) {
  const test::ScopedTempDir merge;
  for (const LoadCase& testCase : loadCases) {
    test::writeFile(merge.path() / PendingSummaries::fileName, testCase.content);
    // A new object for each case, so nothing loaded from the list before can pass for a repeat.
    PendingSummaries pending;
    std::vector<std::string> loaded;
    for (const PendingListLine& line : pending.load(merge.path())) loaded.push_back(describe(line));
    EXPECT_EQ(loaded, testCase.lines) << testCase.label;
  }
}

TEST(PendingSummaries, TheListIsInNameOrderWhateverOrderTheRunsCameIn) {
  const test::ScopedTempDir merge;
  PendingSummaries pending;
  // There is no list in the directory yet; loading must accept that and start empty.
  pending.load(merge.path());

  pending.addBeforeChange(DataFileName({4, 1}, 0));
  pending.addBeforeChange(DataFileName({3, 45}, 0));
  // The same summary again: it must not get a second line in the file.
  pending.addBeforeChange(DataFileName({4, 1}, 0));

  EXPECT_EQ(test::readFile(merge.path() / PendingSummaries::fileName), "3_045000.mc\n4_001000.mc\n");
}

// A summary whose note could not be written is not taken as noted: the next
// change of its run must try again rather than go ahead unrecorded.
TEST(PendingSummaries, ANoteThatCouldNotBeWrittenIsWrittenAtTheNextChange) {
  const test::ScopedTempDir merge;
  PendingSummaries pending;
  pending.load(merge.path());
  {
    // Makes each write fail as on a full disk. The hook is gone at the end of the block, so the
    // later call can write.
    const test::ScopedFaultHook fullDisk([](std::string_view call, const std::filesystem::path&) {
      return call == "write" ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
    });
    EXPECT_THROW(pending.addBeforeChange(DataFileName({3, 45}, 0)), fs::FileSystemError);
  }
  // The failed attempt must not leave an empty or partial list behind.
  EXPECT_FALSE(std::filesystem::exists(merge.path() / PendingSummaries::fileName));

  // The same object is asked again: had it remembered the summary despite the failure, it would
  // write nothing here and the file would be absent.
  pending.addBeforeChange(DataFileName({3, 45}, 0));

  EXPECT_EQ(test::readFile(merge.path() / PendingSummaries::fileName), "3_045000.mc\n");
}

}  // namespace
}  // namespace mcmerge
