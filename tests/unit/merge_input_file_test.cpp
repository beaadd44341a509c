// The per-file step's rules, through a recording console on real directories:
// where an arriving file goes for each state of its names in the merge
// directory, and in which order its backup, move and scheduling happen.

#include "merge/merge_input_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "calls_one_after_another.h"
#include "file_tree.h"
#include "fs/fs_error.h"
#include "fs/path_text.h"
#include "recording_console.h"
#include "scoped_fault_hook.h"
#include "scoped_temp_dir.h"
#include "scoped_tmpfs.h"

namespace mcmerge {
namespace {

namespace stdfs = std::filesystem;
using test::readFile;
using test::readTree;
using test::writeFile;
using Tree = std::map<std::string, std::string>;

const std::string arriving = "header\n10,12\n";
const std::string other = "other data\n";

// The registry's entries by file name, which is what makes them equal.
std::vector<std::string> namesOf(const SummaryRegistry& summaries) {
  std::vector<std::string> names;
  for (const DataFileName& summary : summaries) names.push_back(summary.text());
  return names;
}

const std::vector<std::string> kiln3Run45{"3_045000.mc"};

class MergeInputFileTest : public ::testing::Test {
 protected:
  MergeInputFileTest() {
    stdfs::create_directories(in());
    stdfs::create_directories(merge());
    settings_.inputDirectory = in();
    settings_.mergeDirectory = merge();
    run_.pending.load(merge());
  }

  stdfs::path in() const { return scratch_.path() / "in"; }
  stdfs::path merge() const { return scratch_.path() / "merge"; }
  stdfs::path backup() const { return scratch_.path() / "backup"; }
  std::string inText(const std::string& name) const { return fs::narrow(in() / name); }
  std::string mergeText(const std::string& name) const { return fs::narrow(merge() / name); }

  void withBackups() {
    stdfs::create_directories(backup());
    settings_.backupDirectory = backup();
  }

  /// One file's whole step, as the pass takes a file alone in its group.
  InputFileOutcome step(const std::string& name) {
    BeginningState beginning(settings_, nullptr);
    InputFileStep begun = beginInputFile({in() / name, DataFileName::parse(name)}, beginning);
    run_.counters += beginning.counters;
    if (begun.backupCopy) {
      fs::TemporaryFile* const copies[] = {begun.backupCopy.get()};
      std::size_t failed = 0;
      test::CallsOneAfterAnother oneAfterAnother;
      EXPECT_FALSE(fs::finishTogether(copies, failed, oneAfterAnother));
    }
    InputFileOutcome outcome = completeInputFile(begun, run_);
    // A source copied in from another file system leaves once its copy's name is durable.
    removeMovedSources({&begun, 1}, merge());
    return outcome;
  }

  test::ScopedTempDir scratch_;
  RunSettings settings_;
  test::RecordingConsole console_;
  RunState run_{settings_, console_};
};

struct NameStateCase {
  const char* label;
  Tree mergeBefore;
  const char* target;       // where the file is found afterwards in the merge directory
  bool moved;               // else it stays in the input for the removal phase
  const char* lineBefore;   // the warning before the moving line, or the only warning
  const char* unreadable = nullptr;  // a name in the merge directory whose reading fails
};

// Its own name first; a raised name that already holds its data wins over a
// free one before it; otherwise the first free name of the cycle. A name
// that cannot be read may hold anything, and counts as other data.
TEST_F(MergeInputFileTest, TheArrivingFileGoesWhereItsNamesAllow) {
  const NameStateCase cases[] = {
      {"own name free", {}, "3_045012.mc", true, ""},
      {"own name holds the same data", {{"3_045012.mc", arriving}}, "3_045012.mc", false,
       "already holds the same data, so not moving 3_045012.mc"},
      {"own name holds other data", {{"3_045012.mc", other}}, "3_045212.mc", true,
       "already exists, so increasing the package number: 3_045212.mc"},
      {"a later raised name holds the same data",
       {{"3_045012.mc", other}, {"3_045412.mc", arriving}}, "3_045412.mc", false,
       "already holds the same data, so not moving 3_045012.mc"},
      {"the first raised names are taken",
       {{"3_045012.mc", other}, {"3_045212.mc", other + "2"}, {"3_045412.mc", other + "4"}}, "3_045612.mc", true,
       "already exists, so increasing the package number: 3_045612.mc"},
      {"own name cannot be read", {{"3_045012.mc", arriving}}, "3_045212.mc", true,
       "already exists, so increasing the package number: 3_045212.mc", "3_045012.mc"},
      {"own name cannot be read and a raised name holds the same data",
       {{"3_045012.mc", other}, {"3_045212.mc", arriving}}, "3_045212.mc", false,
       "already holds the same data, so not moving 3_045012.mc", "3_045012.mc"},
  };
  for (const NameStateCase& c : cases) {
    SCOPED_TRACE(c.label);
    stdfs::remove_all(merge());
    stdfs::create_directories(merge());
    for (const auto& [name, content] : c.mergeBefore) writeFile(merge() / name, content);
    writeFile(in() / "3_045012.mc", arriving);
    console_.clear();
    run_.counters = {};
    run_.summaries.clear();
    run_.pending.load(merge());
    const stdfs::path unreadable = c.unreadable != nullptr ? merge() / c.unreadable : stdfs::path();
    const test::ScopedFaultHook fault([&](std::string_view call, const stdfs::path& path) {
      const bool hit = call == "read" && !unreadable.empty() && path == unreadable;
      return hit ? std::make_error_code(std::errc::io_error) : std::error_code{};
    });

    const InputFileOutcome outcome = step("3_045012.mc");

    Tree mergeAfter = c.mergeBefore;
    mergeAfter[c.target] = arriving;
    // The kiln run is noted as pending before a file of it is moved in.
    if (c.moved) mergeAfter[".mcmerge-pending"] = "3_045000.mc\n";
    EXPECT_EQ(readTree(merge()), mergeAfter);
    EXPECT_EQ(std::holds_alternative<outcome::Moved>(outcome), c.moved);
    EXPECT_EQ(std::holds_alternative<outcome::AlreadyMerged>(outcome), !c.moved);
    if (const LeftForRemoval* left = leftForRemoval(outcome)) {
      EXPECT_EQ(left->path, in() / "3_045012.mc");
      EXPECT_EQ(left->sameDataAs, std::optional<stdfs::path>(merge() / c.target));
    }
    const std::string warningHolder = c.moved ? "3_045012.mc" : c.target;
    const std::string warning = *c.lineBefore == '\0' ? ""
                                : "-> WARNING: file " + mergeText(warningHolder) + " " + c.lineBefore + "\n";
    const std::string moving = c.moved ? "-> moving 3_045012.mc to " + mergeText(c.target) + "\n" : "";
    EXPECT_EQ(console_.text(), "\n-> found " + inText("3_045012.mc") + "\n-> kiln=3, run=45, pkg=12\n" + warning +
                                   moving +
                                   "-> scheduling summary file \"3_045000.mc\" to be rebuilt once all .mc files "
                                   "are copied\n");
    EXPECT_EQ(run_.counters.filesMoved, c.moved ? 1u : 0u);
    EXPECT_EQ(run_.counters.duplicatePackages, c.moved && std::string(c.target) != "3_045012.mc" ? 1u : 0u);
    EXPECT_EQ(namesOf(run_.summaries), kiln3Run45);
    stdfs::remove_all(in() / "3_045012.mc");
  }
}

struct FailureCase {
  const char* label;
  std::function<void(const stdfs::path& merge)> arrange;
  std::string call;  // the file-system call that fails, if any, on a path that holds `where`
  std::string where;
  std::errc error;
  bool endsTheRun;  // else only this file stays behind and the run goes on
};

// A failure that belongs to the arriving file keeps that file in the input and
// lets the run go on; a failure of where files go would strike every later
// file as well, and ends the run.
TEST_F(MergeInputFileTest, AFailureOfTheFileKeepsItAndOneOfTheDestinationEndsTheRun) {
  const FailureCase cases[] = {
      {"every name of the cycle holds other data",
       [](const stdfs::path& merge) {
         for (const char* name : {"3_045012.mc", "3_045212.mc", "3_045412.mc", "3_045612.mc", "3_045812.mc"})
           writeFile(merge / name, other + name);
       },
       "", "", std::errc::file_exists, false},
      {"the file cannot be opened", nullptr, "open", "/in/", std::errc::permission_denied, false},
      {"the file cannot be read for its backup", nullptr, "read", "/in/", std::errc::io_error, false},
      {"the backup cannot be written", nullptr, "write", "/backup/", std::errc::no_space_on_device, true},
      {"the pending list cannot be written", nullptr, "open", ".mcmerge-pending", std::errc::permission_denied,
       true},
  };
  withBackups();
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    stdfs::remove_all(merge());
    stdfs::create_directories(merge());
    run_.pending.load(merge());
    writeFile(in() / "3_045012.mc", arriving);
    if (c.arrange) c.arrange(merge());
    console_.clear();
    run_.counters = {};
    const test::ScopedFaultHook fault([&](std::string_view call, const stdfs::path& path) {
      const bool hit = call == c.call && path.generic_string().find(c.where) != std::string::npos;
      return hit ? std::make_error_code(c.error) : std::error_code{};
    });

    const InputFileOutcome outcome = step("3_045012.mc");

    const auto* end = std::get_if<outcome::EndsTheRun>(&outcome);
    EXPECT_EQ(end != nullptr, c.endsTheRun) << console_.text();
    if (end) {
      EXPECT_EQ(end->error.code(), std::make_error_code(c.error));
    }
    if (!c.endsTheRun) {
      EXPECT_TRUE(std::holds_alternative<outcome::LeftByError>(outcome));
      EXPECT_NE(console_.text().find("\nError occured: "), std::string::npos) << console_.text();
      EXPECT_TRUE(console_.text().ends_with("\n-> leaving 3_045012.mc in the input directory for the next run\n"))
          << console_.text();
      EXPECT_EQ(run_.counters.filesLeftByErrors, 1u);
    }
    EXPECT_EQ(readFile(in() / "3_045012.mc"), arriving);
    EXPECT_TRUE(run_.summaries.empty());
    stdfs::remove_all(backup());
    stdfs::create_directories(backup());
  }
}

// A file still arriving over a network is written piece by piece: one last
// written less than the settle time ago waits for the next run.
TEST_F(MergeInputFileTest, AFileWrittenWithinTheSettleTimeWaits) {
  settings_.settleSeconds = 600;
  writeFile(in() / "3_045012.mc", arriving);
  writeFile(in() / "3_045013.mc", arriving);
  test::setAge(in() / "3_045013.mc", 601);

  EXPECT_TRUE(std::holds_alternative<outcome::HeldBack>(step("3_045012.mc")));
  EXPECT_TRUE(std::holds_alternative<outcome::Moved>(step("3_045013.mc")));

  EXPECT_EQ(readTree(in()), (Tree{{"3_045012.mc", arriving}}));
  EXPECT_EQ(readFile(merge() / "3_045013.mc"), arriving);
  EXPECT_NE(console_.text().find("\n-> " + inText("3_045012.mc") +
                                 " was last written less than 600 seconds ago, so leaving it in the input directory "
                                 "for the next run\n"),
            std::string::npos)
      << console_.text();
  EXPECT_EQ(namesOf(run_.summaries), kiln3Run45);
  EXPECT_EQ(run_.counters.filesLeftByErrors, 0u);
}

// Dates no meter should write but a share or a fast clock shows: 1601, the
// zero of Windows file times; a day ahead; the year 2400, past what 64 bits of
// nanoseconds since 1970 can hold. None overflows, a file dated long ago
// arrives, and one dated ahead waits only while the system's own change time
// is recent, with a line that says what was seen.
TEST_F(MergeInputFileTest, AFileDatedFarFromNowIsJudgedByWhatTheSystemSaw) {
  // A memory file system stores 1601 as it is; another may round it to its
  // earliest time, which judges the same.
  const auto tmpfs = test::ScopedTmpfs::tryMount(in(), 1 << 20);
  settings_.settleSeconds = 60;
  const std::int64_t aDayAhead = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24))
                                     .count();
  const std::pair<const char*, std::int64_t> dated[] = {
      {"3_045012.mc", -11'644'473'600}, {"3_045013.mc", aDayAhead}, {"3_045014.mc", 13'569'465'600}};
  for (const auto& [name, seconds] : dated) {
    writeFile(in() / name, arriving);
    test::setLastWriteSeconds(in() / name, seconds);
  }

  for (const auto& [name, seconds] : dated) {
    const InputFileOutcome outcome = step(name);
    EXPECT_EQ(std::holds_alternative<outcome::Moved>(outcome), std::string(name) == "3_045012.mc") << name;
  }

  EXPECT_EQ(readTree(in()), (Tree{{"3_045013.mc", arriving}, {"3_045014.mc", arriving}}));
  EXPECT_EQ(readFile(merge() / "3_045012.mc"), arriving);
  for (const char* name : {"3_045013.mc", "3_045014.mc"}) {
    EXPECT_NE(console_.text().find("\n-> " + inText(name) +
                                   " is dated ahead of its file system's clock and was changed less than 60 seconds "
                                   "ago, so leaving it in the input directory for the next run\n"),
              std::string::npos)
        << console_.text();
  }
  EXPECT_EQ(console_.text().find("was last written"), std::string::npos) << console_.text();
}

// Another program took the file between the listing and the step, or
// between its opening and its move: a note, no failure.
TEST_F(MergeInputFileTest, AFileThatIsGoneIsNotedAndNothingElse) {
  const std::string gone = "-> " + inText("3_045012.mc") + " is gone: another program took it\n";
  const struct {
    const char* label;
    bool listed;  // else it was gone before it could be opened
    std::string linesBeforeGone;
  } cases[] = {
      {"before it is opened", false, ""},
      {"before it is moved", true, "-> moving 3_045012.mc to " + mergeText("3_045012.mc") + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    console_.clear();
    if (c.listed) writeFile(in() / "3_045012.mc", arriving);
    const test::ScopedFaultHook takeIt([&](std::string_view call, const stdfs::path& path) {
      if (call == "rename" && path == in() / "3_045012.mc") stdfs::rename(path, scratch_.path() / "taken");
      return std::error_code{};
    });

    EXPECT_TRUE(std::holds_alternative<outcome::Gone>(step("3_045012.mc")));

    EXPECT_EQ(console_.text(), "\n-> found " + inText("3_045012.mc") + "\n-> kiln=3, run=45, pkg=12\n" +
                                   c.linesBeforeGone + gone);
    EXPECT_EQ(run_.counters.filesLeftByErrors, 0u);
    EXPECT_EQ(run_.counters.filesMoved, 0u);
    EXPECT_EQ(readTree(merge()).count("3_045012.mc"), 0u);
  }
}

// Backup before move, and the kiln run noted as pending before the file
// arrives, so that a crash between the two leaves nothing unaccounted for.
TEST_F(MergeInputFileTest, BacksUpThenNotesThenMovesThenSchedules) {
  withBackups();
  writeFile(in() / "3_045012.mc", arriving);
  std::vector<std::string> seenAtTheMove;
  const test::ScopedFaultHook watch([&](std::string_view call, const stdfs::path& path) {
    if (call == "rename" && path == in() / "3_045012.mc") {
      seenAtTheMove = {stdfs::exists(backup() / "3_045012.mc") ? readFile(backup() / "3_045012.mc") : "no backup",
                       readFile(merge() / ".mcmerge-pending"), std::to_string(run_.summaries.size())};
    }
    return std::error_code{};
  });

  EXPECT_TRUE(std::holds_alternative<outcome::Moved>(step("3_045012.mc")));

  EXPECT_EQ(seenAtTheMove, (std::vector<std::string>{arriving, "3_045000.mc\n", "0"}));
  EXPECT_EQ(namesOf(run_.summaries), kiln3Run45);
  EXPECT_EQ(run_.counters.backupsCreated, 1u);
  EXPECT_EQ(console_.text(), "\n-> found " + inText("3_045012.mc") + "\n-> kiln=3, run=45, pkg=12\n-> backup " +
                                 "3_045012.mc to " + fs::narrow(backup() / "3_045012.mc") + "\n-> moving " +
                                 "3_045012.mc to " + mergeText("3_045012.mc") +
                                 "\n-> scheduling summary file \"3_045000.mc\" to be rebuilt once all .mc files "
                                 "are copied\n");
}

// For a backup directory on another file system the group's backups are put
// in place ahead of the steps' turns: what stops a step there is its outcome
// at its turn, and the steps before it are not held up by it.
TEST_F(MergeInputFileTest, ABackupPutInPlaceAheadStopsItsStepAtItsTurn) {
  const struct {
    const char* label;
    bool nameTakenMeanwhile;  // another program takes the first file's backup name
    bool flushFails;
  } cases[] = {{"the first backup's name is taken", true, false}, {"the backups' flush fails", false, true}};
  const std::string first = "3_045012.mc";
  const std::string second = "3_045013.mc";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    stdfs::remove_all(backup());
    withBackups();
    console_.clear();
    for (const std::string& name : {first, second}) writeFile(in() / name, arriving);
    BeginningState beginning(settings_, nullptr);
    std::vector<InputFileStep> steps;
    std::vector<fs::TemporaryFile*> copies;
    for (const std::string& name : {first, second}) {
      steps.push_back(beginInputFile({in() / name, DataFileName::parse(name)}, beginning));
      copies.push_back(steps.back().backupCopy.get());
    }
    std::size_t failed = 0;
    test::CallsOneAfterAnother oneAfterAnother;
    ASSERT_FALSE(fs::finishTogether(copies, failed, oneAfterAnother));
    if (c.nameTakenMeanwhile) writeFile(backup() / first, other);
    const test::ScopedFaultHook fault([&](std::string_view call, const stdfs::path& path) {
      const bool hit = c.flushFails && call == "fsync_directory" && path == backup();
      return hit ? std::make_error_code(std::errc::io_error) : std::error_code{};
    });

    putBackupsInPlaceDurably(steps, backup());
    const InputFileOutcome firstOutcome = completeInputFile(steps[0], run_);

    if (c.flushFails) {
      const auto* end = std::get_if<outcome::EndsTheRun>(&firstOutcome);
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end->error.code(), std::make_error_code(std::errc::io_error));
      EXPECT_EQ(readTree(in()), (Tree{{first, arriving}, {second, arriving}}));
      continue;
    }
    const auto* error = std::get_if<outcome::LeftByError>(&firstOutcome);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, "copy_file: File exists: \"" + inText(first) + "\", \"" +
                                  fs::narrow(backup() / first) + "\"");
    EXPECT_TRUE(std::holds_alternative<outcome::Moved>(completeInputFile(steps[1], run_)));
    EXPECT_EQ(readTree(backup()), (Tree{{first, other}, {second, arriving}}));
    EXPECT_EQ(readTree(in()), (Tree{{first, arriving}}));
  }
}

TEST_F(MergeInputFileTest, ANameThatIsNoDataFileNameIsSkippedUntouched) {
  writeFile(in() / "notes.txt", arriving);
  EXPECT_TRUE(std::holds_alternative<outcome::Skipped>(step("notes.txt")));
  EXPECT_EQ(console_.text(), "\n-> found " + inText("notes.txt") + "\n-> skipping invalid file \"notes.txt\"\n");
  EXPECT_EQ(readTree(in()), (Tree{{"notes.txt", arriving}}));
  EXPECT_TRUE(run_.summaries.empty());
  EXPECT_EQ(run_.counters.filesMoved, 0u);
}

// A summary that came in with the data is not moved: the removal phase takes
// it, once its kiln run's summary is scheduled.
TEST_F(MergeInputFileTest, AnArrivingSummaryIsLeftForRemovalAndScheduled) {
  writeFile(in() / "3_045000.mc", "sent along\r\n");
  const InputFileOutcome outcome = step("3_045000.mc");
  const auto* arrived = std::get_if<outcome::SummaryArrived>(&outcome);
  ASSERT_NE(arrived, nullptr);
  EXPECT_EQ(arrived->left.sameDataAs, std::nullopt);
  EXPECT_EQ(namesOf(run_.summaries), kiln3Run45);
  EXPECT_EQ(readTree(merge()), Tree{});
}

struct SummaryBackupCase {
  const char* label;
  const char* backupBefore;  // under the summary's name in the backup directory, or nothing
  const char* lineStart;     // the line after "-> backup", up to the backup's path; nothing: no such line
  const char* lineEnd;       // and after the path
  unsigned copies;
};

// An arriving summary is backed up under its own name only: a raised name
// would make it look like data. A backup that holds another summary stays.
TEST_F(MergeInputFileTest, AnArrivingSummaryIsBackedUpUnderItsOwnNameOnly) {
  const std::string sentAlong = "sent along\r\n";
  const SummaryBackupCase cases[] = {
      {"free name", nullptr, nullptr, nullptr, 1},
      {"same summary there", "sent along\r\n", "-> ", " already holds the same data", 0},
      {"another summary there", "an older summary\r\n", "-> WARNING: backup ",
       " holds another summary, so not backing up 3_045000.mc; summaries are rebuilt from the data", 0},
  };
  for (const SummaryBackupCase& c : cases) {
    SCOPED_TRACE(c.label);
    stdfs::remove_all(backup());
    withBackups();
    console_.clear();
    run_.counters = RunCounters{};
    writeFile(in() / "3_045000.mc", sentAlong);
    if (c.backupBefore != nullptr) writeFile(backup() / "3_045000.mc", c.backupBefore);

    ASSERT_TRUE(std::holds_alternative<outcome::SummaryArrived>(step("3_045000.mc")));

    EXPECT_EQ(readTree(backup()), (Tree{{"3_045000.mc", c.backupBefore != nullptr ? c.backupBefore : sentAlong}}));
    EXPECT_EQ(readTree(in()), (Tree{{"3_045000.mc", sentAlong}}));
    EXPECT_EQ(run_.counters.backupsCreated, c.copies);
    const std::string backupPath = fs::narrow(backup() / "3_045000.mc");
    std::string expected = "\n-> found " + inText("3_045000.mc");
    expected += "\n-> kiln=3, run=45, pkg=0\n-> backup 3_045000.mc to " + backupPath + "\n";
    if (c.lineStart != nullptr) {
      expected += c.lineStart + backupPath;
      expected += c.lineEnd;
      expected += "\n";
    }
    expected += "-> scheduling summary file \"3_045000.mc\" to be rebuilt once all .mc files are copied\n";
    EXPECT_EQ(console_.text(), expected);
  }
}

}  // namespace
}  // namespace mcmerge
