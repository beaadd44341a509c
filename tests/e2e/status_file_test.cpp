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

std::string masked(std::string text) {
  text = std::regex_replace(text, startedMember, R"("started": "<time>")");
  text = std::regex_replace(text, endedMember, R"("ended": "<time>")");
  return std::regex_replace(text, durationMember, R"("durationSeconds": <seconds>)");
}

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
    const char* script =
        "import datetime, json, sys\n"
        "document = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "started = datetime.datetime.fromisoformat(document.pop('started'))\n"
        "ended = datetime.datetime.fromisoformat(document.pop('ended'))\n"
        "duration = document.pop('durationSeconds')\n"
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
  EXPECT_EQ(masked(text), heading(2, true) +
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
                     R"("namesLeftByErrors": ["4_046014.mc"], "program": "mcmerge", "reportPrinted": true, )"
                     R"("summariesKeptStale": 0, "summariesRebuilt": 1, "version": ")" MCMERGE_TEST_VERSION "\"}"));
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
  EXPECT_EQ(masked(readFile(statusFile())), heading(75, false) + "\n}\n");
  EXPECT_EQ(parsedStatusFile(), parsedAs(R"({"exitStatus": 75, "program": "mcmerge", "reportPrinted": false, )"
                                         R"("version": ")" MCMERGE_TEST_VERSION "\"}"));
}

// A run that ends before its directories are known still states how it ended.
TEST_F(StatusFileTest, RunThatEndsWithAnErrorStatesTwo) {
  const ToolRun result = run(argumentsWithStatusFile({fs::narrow(root() / "missing"), fs::narrow(merge())}));

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(masked(readFile(statusFile())), heading(2, false) + "\n}\n");
}

struct RefusedPlaceCase {
  const char* label;
  std::string statusFile;  // below the scratch directory
};
void PrintTo(const RefusedPlaceCase& testCase, std::ostream* out) { *out << testCase.label; }

class RefusedStatusFilePlaceTest : public StatusFileTest, public ::testing::WithParamInterface<RefusedPlaceCase> {};

INSTANTIATE_TEST_SUITE_P(Places, RefusedStatusFilePlaceTest,
                         ::testing::Values(RefusedPlaceCase{"InTheInputDirectory", "in/status.json"},
                                           RefusedPlaceCase{"InTheMergeDirectory", "merge/status.json"},
                                           RefusedPlaceCase{"InTheMergeDirectoryByAnotherPath", "in/../merge/s.json"},
                                           RefusedPlaceCase{"InADirectoryThatIsMissing", "nowhere/status.json"}),
                         caseName<RefusedPlaceCase>);

// Refused once the directories are validated, before anything is touched;
// nothing is written.
TEST_P(RefusedStatusFilePlaceTest, EndsTheRunBeforeAnythingIsTouched) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  const stdfs::path place = root() / fs::fromNarrow(GetParam().statusFile);
  std::string reason = "the status file must lie outside the input and merge directories: \"" +
                       canonicalOutput(fs::narrow(place), root()) + "\"";
  if (!stdfs::is_directory(place.parent_path())) {
    try {
      fs::standsIn(place, merge());
    } catch (const fs::FileSystemError& error) {
      reason = canonicalOutput(error.what(), root());
    }
  }
  const Tree before = readTree(root());

  const ToolRun result = run({"--status-file=" + fs::narrow(place), fs::narrow(in()), fs::narrow(merge())});

  EXPECT_EQ(result.exitStatus, 2);
  const std::string start = startOfRun(false);
  EXPECT_EQ(result.output, start.substr(0, start.find("\nReading from")) + lines::errorLine(reason));
  EXPECT_EQ(readTree(root()), before);
}

}  // namespace
}  // namespace mcmerge::test
