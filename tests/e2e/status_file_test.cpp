// The status file a monitoring system reads instead of the log: written at
// the end of every run the command line lets start, under a temporary name
// and renamed over the last one, never among the data, and without changing
// a byte of the log.

#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "board_files.h"
#include "fs/directory_lock.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "fs/native_file.h"
#include "merge_lines.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// The times of a run, which the masked text shows as placeholders once each
// is checked to have its form.
const std::regex startedMember(R"re("started": "\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2}")re");
const std::regex endedMember(R"re("ended": "\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2}")re");
const std::regex durationMember(R"re("durationSeconds": \d+\.\d{3})re");

const std::regex heldSecondsMember(R"re("lockHeldSeconds": \d+)re");
const std::regex lockHeldSinceMember(
    R"re("lockHeldSince": "\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2}")re");

std::string masked(std::string text) {
  text = std::regex_replace(text, startedMember, R"("started": "<time>")");
  text = std::regex_replace(text, endedMember, R"("ended": "<time>")");
  text = std::regex_replace(text, lockHeldSinceMember, R"("lockHeldSince": "<time>")");
  text = std::regex_replace(text, heldSecondsMember, R"("lockHeldSeconds": <seconds>)");
  return std::regex_replace(text, durationMember, R"("durationSeconds": <seconds>)");
}

// The members that tell a monitor what the runs before this one left, as the
// masked text shows them: `lastCompleted` is the masked text of that member's
// value, "null" for none.
std::string keptMembers(unsigned warnings, const std::string& lastCompleted, bool lockHeld) {
  return ",\n  \"warnings\": " + std::to_string(warnings) + ",\n  \"lastCompleted\": " + lastCompleted +
         ",\n  \"lockHeldSince\": " + (lockHeld ? "\"<time>\"" : "null") +
         ",\n  \"lockHeldSeconds\": " + (lockHeld ? "<seconds>" : "null");
}

const std::string thisRunCompleted = R"({"started": "<time>", "ended": "<time>", "exitStatus": )";

std::string heading(int exitStatus, bool reportPrinted) {
  return "{\n"
         "  \"program\": \"mcmerge\",\n"
         "  \"version\": \"" MCMERGE_TEST_VERSION "\",\n"
         "  \"started\": \"<time>\",\n"
         "  \"ended\": \"<time>\",\n"
         "  \"durationSeconds\": <seconds>,\n"
         "  \"exitStatus\": " +
         std::to_string(exitStatus) + ",\n  \"reportPrinted\": " + (reportPrinted ? "true" : "false");
}

class StatusFileTest : public ToolTest {
 protected:
  stdfs::path statusFile() const { return root() / "status" / "mcmerge.json"; }

  std::vector<std::string> argumentsWithStatusFile(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"--status-file", fs::narrow(statusFile())});
    return arguments;
  }

  void SetUp() override {
    ToolTest::SetUp();
    stdfs::create_directories(statusFile().parent_path());
  }

  /// The status file as a real JSON parser reads it, where there is one:
  /// every member but the times, sorted, then whether the times are ISO 8601
  /// with an offset, in order, and as far apart as the duration says.
  std::string parsedStatusFile() const {
#ifdef MCMERGE_TEST_PYTHON
    // The times a run keeps from earlier ones show as "<time>" once they
    // are checked to be ISO 8601 with an offset, and the seconds the lock is
    // known held as "<seconds>" once they are a count.
    const char* script =
        "import datetime, json, sys\n"
        "document = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "started = datetime.datetime.fromisoformat(document.pop('started'))\n"
        "ended = datetime.datetime.fromisoformat(document.pop('ended'))\n"
        "duration = document.pop('durationSeconds')\n"
        "def time(text):\n"
        "    return '<time>' if datetime.datetime.fromisoformat(text).utcoffset() is not None else text\n"
        "last = document['lastCompleted']\n"
        "if last is not None:\n"
        "    last['started'], last['ended'] = time(last['started']), time(last['ended'])\n"
        "if document['lockHeldSince'] is not None:\n"
        "    document['lockHeldSince'] = time(document['lockHeldSince'])\n"
        "held = document['lockHeldSeconds']\n"
        "if type(held) is int and held >= 0:\n"
        "    document['lockHeldSeconds'] = '<seconds>'\n"
        "print(json.dumps(document, sort_keys=True))\n"
        "print(started.utcoffset() is not None, ended.utcoffset() is not None, started <= ended,\n"
        "      (ended - started).total_seconds() <= duration + 1)\n";
    const ToolRun parsed = runTool(MCMERGE_TEST_PYTHON, {"-c", script, fs::narrow(statusFile())});
    EXPECT_EQ(parsed.exitStatus, 0) << parsed.errorOutput;
    return parsed.output;
#else
    return {};
#endif
  }

  /// What parsedStatusFile returns for `sortedMembers`, a JSON object as
  /// Python writes it; nothing where there is no parser.
  static std::string parsedAs([[maybe_unused]] const std::string& sortedMembers) {
#ifdef MCMERGE_TEST_PYTHON
    return sortedMembers + "\nTrue True True True\n";
#else
    return {};
#endif
  }
};

// A file moved, one held back by --settle and one that every raised name
// refuses: the log is the one the run writes without a status file, and the
// status file adds what the log's report does not show.
TEST_F(StatusFileTest, StatesTheCountsOfTheRunAndLeavesTheLogAsItIs) {
  const std::vector<std::string> taken{"4_046014.mc", "4_046214.mc", "4_046414.mc", "4_046614.mc", "4_046814.mc"};
  for (const stdfs::path& top : {root(), root() / "twin"}) {
    stdfs::create_directories(top / "in");
    stdfs::create_directories(top / "merge");
    writeFile(top / "in" / "3_045012.mc", boards::tenAndTwelve);
    setAge(top / "in" / "3_045012.mc", 3600);
    writeFile(top / "in" / "3_045013.mc", boards::tenAndTwelveAgain);
    writeFile(top / "in" / "4_046014.mc", boards::tenAndTwelve);
    setAge(top / "in" / "4_046014.mc", 3600);
    for (const std::string& name : taken) writeFile(top / "merge" / name, boards::headerOnly("other data in " + name));
  }
  writeFile(statusFile(), "the last run's status");

  const ToolRun result = run(argumentsWithStatusFile({"--settle=60", fs::narrow(in()), fs::narrow(merge())}));
  const ToolRun twin = run({"--settle=60", fs::narrow(root() / "twin" / "in"), fs::narrow(root() / "twin" / "merge")});

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.output, std::regex_replace(twin.output, std::regex("<tmp>/twin/"), "<tmp>/"));
  EXPECT_NE(result.output.find(report(1, 0, 1, 0, 1, 2, 1)), std::string::npos) << result.output;
  const std::string text = readFile(statusFile());
  EXPECT_EQ(masked(text), heading(2, true) + keptMembers(0, thisRunCompleted + "2}", false) +
                              ",\n"
                              "  \"summariesRebuilt\": 1,\n"
                              "  \"backupsCreated\": 0,\n"
                              "  \"filesMoved\": 1,\n"
                              "  \"duplicatePackages\": 0,\n"
                              "  \"dataFilesProcessed\": 1,\n"
                              "  \"boardValues\": 2,\n"
                              "  \"filesLeftByErrors\": 1,\n"
                              "  \"summariesKeptStale\": 0,\n"
                              "  \"filesHeldBack\": 1,\n"
                              "  \"namesLeftByErrors\": [\n"
                              "    \"4_046014.mc\"\n"
                              "  ]\n"
                              "}\n");
  EXPECT_EQ(parsedStatusFile(),
            parsedAs(R"({"backupsCreated": 0, "boardValues": 2, "dataFilesProcessed": 1, "duplicatePackages": 0, )"
                     R"("exitStatus": 2, "filesHeldBack": 1, "filesLeftByErrors": 1, "filesMoved": 1, )"
                     R"("lastCompleted": {"ended": "<time>", "exitStatus": 2, "started": "<time>"}, )"
                     R"("lockHeldSeconds": null, "lockHeldSince": null, )"
                     R"("namesLeftByErrors": ["4_046014.mc"], "program": "mcmerge", "reportPrinted": true, )"
                     R"("summariesKeptStale": 0, "summariesRebuilt": 1, "version": ")" MCMERGE_TEST_VERSION
                     R"(", "warnings": 0})"));
  // Renamed into place: no temporary file stays beside it.
  EXPECT_EQ(readTree(statusFile().parent_path()), (Tree{{"mcmerge.json", text}}));
}

// A run refused because another is merging states its own status, 75, and no
// counts: it printed no report.
TEST_F(StatusFileTest, RunRefusedWhileAnotherMergesStatesSeventyFive) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  fs::DirectoryLock held;
  ASSERT_TRUE(held.tryLock(merge()));

  const ToolRun result = run(argumentsWithStatusFile(standardArguments(false)));

  EXPECT_EQ(result.exitStatus, 75);
  EXPECT_EQ(masked(readFile(statusFile())), heading(75, false) + keptMembers(0, "null", true) + "\n}\n");
  EXPECT_EQ(parsedStatusFile(),
            parsedAs(R"({"exitStatus": 75, "lastCompleted": null, "lockHeldSeconds": "<seconds>", )"
                     R"("lockHeldSince": "<time>", "program": "mcmerge", "reportPrinted": false, )"
                     R"("version": ")" MCMERGE_TEST_VERSION R"(", "warnings": 0})"));
}

// A run that ends before its directories are known still states how it
// ended, and with which error.
TEST_F(StatusFileTest, RunThatEndsWithAnErrorStatesTwoAndTheError) {
  const std::string missing = fs::narrow(root() / "missing");
  const ToolRun result = run(argumentsWithStatusFile({missing, fs::narrow(merge())}));

  EXPECT_EQ(result.exitStatus, 2);
  const std::string errorText = result.output.substr(result.output.rfind("Error occured: ") + 15);
  ASSERT_TRUE(errorText.ends_with("\n"));
  // The line's text as a JSON string: its quotes escaped, and the scratch
  // directory as it is, whose name needs no escape.
  std::string errorMember = "\"";
  for (const char c : errorText.substr(0, errorText.size() - 1)) errorMember += c == '"' ? "\\\"" : std::string(1, c);
  errorMember += "\"";
  // The directory as the run names it, in its JSON form (a Windows path's
  // separators escaped).
  std::string missingInJson;
  for (const char c : missing) missingInJson += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::size_t named = errorMember.find("<tmp>/missing");
  ASSERT_NE(named, std::string::npos) << errorMember;
  errorMember.replace(named, std::string("<tmp>/missing").size(), missingInJson);
  EXPECT_EQ(masked(readFile(statusFile())),
            heading(2, false) + ",\n  \"error\": " + errorMember + keptMembers(0, "null", false) + "\n}\n");
}

// The value of one member of a status file's text as written, the comma
// after it left out; empty when there is none.
std::string memberOf(const std::string& text, const std::string& name) {
  std::smatch found;
  if (!std::regex_search(text, found, std::regex("\n  \"" + name + "\": ([^\n]*?),?\n"))) return {};
  return found[1];
}

std::string completedRunValue(const std::string& statusText, int exitStatus) {
  return R"({"started": )" + memberOf(statusText, "started") + R"(, "ended": )" + memberOf(statusText, "ended") +
         R"(, "exitStatus": )" + std::to_string(exitStatus) + "}";
}

// Runs that do not complete their pass (refused as busy, ended by an error)
// keep the last run that did and when the lock was first found held, so that
// a monitor can tell "busy now" from "stuck for a day"; the next run that
// completes its pass replaces the one and clears the other.
TEST_F(StatusFileTest, RunsThatDoNotCompleteKeepTheLastCompletedRunAndWhenTheLockWasFirstFoundHeld) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  ASSERT_EQ(run(argumentsWithStatusFile(standardArguments(false))).exitStatus, 0);
  const std::string completed = readFile(statusFile());
  const std::string lastCompleted = completedRunValue(completed, 0);
  EXPECT_EQ(memberOf(completed, "lastCompleted"), lastCompleted);
  EXPECT_EQ(memberOf(completed, "lockHeldSince"), "null");
  writeFile(in() / "3_045013.mc", boards::tenAndTwelveAgain);
  {
    fs::DirectoryLock held;
    ASSERT_TRUE(held.tryLock(merge()));

    ASSERT_EQ(run(argumentsWithStatusFile(standardArguments(false))).exitStatus, 75);
    const std::string firstBusy = readFile(statusFile());
    ASSERT_EQ(run(argumentsWithStatusFile(standardArguments(false))).exitStatus, 75);
    const std::string secondBusy = readFile(statusFile());
    ASSERT_EQ(run(argumentsWithStatusFile({fs::narrow(root() / "missing"), fs::narrow(merge())})).exitStatus, 2);
    const std::string failed = readFile(statusFile());

    for (const std::string* text : {&firstBusy, &secondBusy, &failed}) {
      EXPECT_EQ(memberOf(*text, "lastCompleted"), lastCompleted) << *text;
      EXPECT_EQ(memberOf(*text, "lockHeldSince"), memberOf(firstBusy, "started")) << *text;
      EXPECT_NE(memberOf(*text, "lockHeldSeconds"), "null") << *text;
    }
    EXPECT_NE(memberOf(failed, "error"), "");
  }

  ASSERT_EQ(run(argumentsWithStatusFile(standardArguments(false))).exitStatus, 0);
  const std::string completedAgain = readFile(statusFile());
  EXPECT_EQ(memberOf(completedAgain, "lastCompleted"), completedRunValue(completedAgain, 0));
  EXPECT_EQ(memberOf(completedAgain, "lockHeldSince"), "null");
  EXPECT_EQ(memberOf(completedAgain, "lockHeldSeconds"), "null");
}

// What an earlier status file says is trusted only in the form the tool writes,
// read without following a link: anything else keeps nothing, and the run
// states what it knows itself.
struct EarlierStatusCase {
  const char* label;
  std::string lastCompleted;  // the member's value in an earlier file as the tool writes it
  std::string lockHeldSince;
  bool throughALink = false;
  std::string keptLastCompleted;  // what the busy run's file then holds; empty: as written
  bool keepsLockHeldSince = true;
};
void PrintTo(const EarlierStatusCase& testCase, std::ostream* out) { *out << testCase.label; }

class EarlierStatusFileTest : public StatusFileTest, public ::testing::WithParamInterface<EarlierStatusCase> {};

const std::string anEarlierRun =
    R"({"started": "2026-12-17T23:15:00+01:00", "ended": "2026-12-17T23:15:02+01:00", "exitStatus": 2})";

INSTANTIATE_TEST_SUITE_P(
    Files, EarlierStatusFileTest,
    ::testing::Values(
        EarlierStatusCase{"AsWritten", anEarlierRun, R"("2000-01-01T00:00:00+00:00")", false, "", true},
        EarlierStatusCase{"ThroughALink", anEarlierRun, R"("2000-01-01T00:00:00+00:00")", true, "null", false},
        EarlierStatusCase{"TimeInAnotherForm",
                          R"({"started": "2026-12-17 23:15:00", "ended": "2026-12-17T23:15:02+01:00", "exitStatus": 0})",
                          R"("yesterday")", false, "null", false},
        EarlierStatusCase{"ExitStatusOutOfRange",
                          R"({"started": "2026-12-17T23:15:00+01:00", "ended": "2026-12-17T23:15:02+01:00", )"
                          R"("exitStatus": 256})",
                          "null", false, "null", false}),
    caseName<EarlierStatusCase>);

TEST_P(EarlierStatusFileTest, BusyRunKeepsOnlyWhatTheToolWrote) {
  const EarlierStatusCase& earlier = GetParam();
  if (earlier.throughALink) MCMERGE_SKIP_WITHOUT_SYMBOLIC_LINKS();
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  fs::DirectoryLock held;
  ASSERT_TRUE(held.tryLock(merge()));
  ASSERT_EQ(run(argumentsWithStatusFile(standardArguments(false))).exitStatus, 75);
  std::string text = readFile(statusFile());
  text = std::regex_replace(text, std::regex("\n  \"lastCompleted\": [^\n]*\n"),
                            "\n  \"lastCompleted\": " + earlier.lastCompleted + ",\n");
  text = std::regex_replace(text, std::regex("\n  \"lockHeldSince\": [^\n]*\n"),
                            "\n  \"lockHeldSince\": " + earlier.lockHeldSince + ",\n");
  if (earlier.throughALink) {
    writeFile(root() / "elsewhere.json", text);
    stdfs::remove(statusFile());
    stdfs::create_symlink(root() / "elsewhere.json", statusFile());
  } else {
    writeFile(statusFile(), text);
  }

  ASSERT_EQ(run(argumentsWithStatusFile(standardArguments(false))).exitStatus, 75);

  const std::string busy = readFile(statusFile());
  EXPECT_EQ(memberOf(busy, "lastCompleted"),
            earlier.keptLastCompleted.empty() ? earlier.lastCompleted : earlier.keptLastCompleted);
  EXPECT_EQ(memberOf(busy, "lockHeldSince"), earlier.keepsLockHeldSince ? earlier.lockHeldSince : memberOf(busy, "started"));
  if (earlier.keepsLockHeldSince) {
    // Held since 2000: far more than the day a monitor would alert on.
    EXPECT_GT(std::stoll(memberOf(busy, "lockHeldSeconds")), 24 * 3600) << busy;
  }
}

// A warning line is counted as the run prints it.
TEST_F(StatusFileTest, CountsTheWarningLinesOfTheRun) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  writeFile(merge() / "3_045012.mc", boards::tenAndTwelveAgain);

  const ToolRun result = run(argumentsWithStatusFile(standardArguments(false)));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find("-> WARNING: file"), std::string::npos) << result.output;
  EXPECT_EQ(memberOf(readFile(statusFile()), "warnings"), "1");
}

// A run killed while it replaced the status file left its temporary file
// beside it: a later run removes it. That of a process still running (this
// test's own here) may be one being written, and stays, as do those of other
// files.
TEST_F(StatusFileTest, RemovesTheTemporaryFileOfAnEndedRun) {
  // Greater than any process number a system gives.
  const std::string endedProcess = "999999999";
  const std::string runningProcess = std::to_string(fs::native::processId());
  const Tree others{{".mcmerge-" + runningProcess + "-0-mcmerge.json.tmp", "{\n"},
                    {".mcmerge-" + endedProcess + "-0-other.json.tmp", "{\n"},
                    {"other.json", "{}\n"}};
  for (const auto& [name, content] : others) writeFile(statusFile().parent_path() / name, content);
  writeFile(statusFile().parent_path() / (".mcmerge-" + endedProcess + "-0-mcmerge.json.tmp"), "{\n  \"pro");
  writeFile(statusFile().parent_path() / (".mcmerge-" + endedProcess + "-3-mcmerge.json.tmp"), "");

  ASSERT_EQ(run(argumentsWithStatusFile(standardArguments(false))).exitStatus, 0);

  Tree expected = others;
  expected["mcmerge.json"] = readFile(statusFile());
  EXPECT_EQ(readTree(statusFile().parent_path()), expected);
}

struct RefusedPlaceCase {
  const char* label;
  std::string statusFile;  // below the scratch directory
  bool mergeDirectoryMissing = false;  // for the run to create
};
void PrintTo(const RefusedPlaceCase& testCase, std::ostream* out) { *out << testCase.label; }

class RefusedStatusFilePlaceTest : public StatusFileTest, public ::testing::WithParamInterface<RefusedPlaceCase> {};

INSTANTIATE_TEST_SUITE_P(Places, RefusedStatusFilePlaceTest,
                         ::testing::Values(RefusedPlaceCase{"InTheInputDirectory", "in/status.json", false},
                                           RefusedPlaceCase{"InTheMergeDirectory", "merge/status.json", false},
                                           RefusedPlaceCase{"InTheMergeDirectoryByAnotherPath", "in/../merge/s.json", false},
                                           RefusedPlaceCase{"InADirectoryThatIsMissing", "nowhere/status.json", false},
                                           RefusedPlaceCase{"InADirectoryThatIsMissingWhereAMergeDirectoryIsToBeMade",
                                                            "nowhere/status.json", true}),
                         caseName<RefusedPlaceCase>);

// Refused before anything is touched: a status file among the data once the
// directories are validated, one whose directory is missing before a
// directory is looked at, let alone created. Nothing is written.
TEST_P(RefusedStatusFilePlaceTest, EndsTheRunBeforeAnythingIsTouched) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  if (GetParam().mergeDirectoryMissing) stdfs::remove(merge());
  const stdfs::path place = root() / fs::fromNarrow(GetParam().statusFile);
  std::string reason = "the status file must lie outside the input and merge directories: \"" +
                       canonicalOutput(fs::narrow(place), root()) + "\"";
  const bool directoryMissing = !stdfs::is_directory(place.parent_path());
  if (directoryMissing) {
    try {
      fs::standsIn(place, in());
    } catch (const fs::FileSystemError& error) {
      reason = canonicalOutput(error.what(), root());
    }
  }
  const Tree before = readTree(root());

  const ToolRun result = run({"--status-file=" + fs::narrow(place), fs::narrow(in()), fs::narrow(merge())});

  EXPECT_EQ(result.exitStatus, 2);
  const std::string start = startOfRun(false);
  EXPECT_EQ(result.output,
            start.substr(0, start.find(directoryMissing ? "-> validating" : "\nReading from")) + lines::errorLine(reason));
  EXPECT_EQ(readTree(root()), before);
}

}  // namespace
}  // namespace mcmerge::test
