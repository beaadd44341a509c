/*
 * Checks readCommandLine against tables of cases, each holding the argument words, without a
 * program name, and the result they must give. Two parameterised tests do the comparing: one
 * covers requests, directories, the settle time and refusals, the other the dry run. Each table is
 * passed through INSTANTIATE_TEST_SUITE_P, so a new rule usually needs just a new row. Refusal
 * texts are compared whole, so a change of wording in the parser has to be made in the shared
 * message constants here too.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace mcmerge {
namespace {

using Request = CommandLine::Request;
using Words = std::vector<std::string>;

// Ends the refusal of a settle value that cannot be read; a case puts the quoted argument before
// it. The upper limit in the text is the largest 32-bit unsigned number, which the cases Largest
// and OneTooLarge test from both sides.
const std::string settleRule = ": the option is --settle=SECONDS, SECONDS a whole number from 0 to 4294967295";
// Ends the refusal of an unknown option. The advice it gives is what the EndOfOptions cases prove
// to work: "--", "-in", "--merge" names the directories "-in" and "--merge".
const std::string dashHint = ": to name a directory that begins with \"-\", put \"--\" before it";

// One command line and what must be read from it. In a refused case the directories and the settle
// time are not compared, so {} and 0 there are only fillers.
struct CommandLineCase {
  const char* label;
  // The words in the order given, split as a shell would hand them over; a blank inside one, as in
  // "--settle= 5", belongs to that word.
  Words arguments;
  Request request;
  Words directories;
  unsigned settleSeconds;
  // Empty for every request that is not refused, but also for a refusal over the number of
  // directories. An empty text therefore does not mean the command line was accepted; the request
  // tells that.
  std::string refusal;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of the case type. Without it a failure would show the raw bytes of the struct
// instead of the label.
void PrintTo(const CommandLineCase& testCase, std::ostream* out) { *out << testCase.label; }

// Holds no state; it ties the one test body below to the several suites that supply its cases.
class ReadCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

// Reads the words once and compares the request and the refusal in every case, so an accepted
// command line that carries a refusal text fails as well.
TEST_P(ReadCommandLineTest, ReadsRequestDirectoriesSettleTimeAndRefusal) {
  const CommandLineCase& expected = GetParam();
  const CommandLine commandLine = readCommandLine(expected.arguments);
  EXPECT_EQ(commandLine.request, expected.request);
  EXPECT_EQ(commandLine.refusal, expected.refusal);
  // After a refusal nothing is asserted about the directories or the settle time. Help and version
  // do get past this check, so their cases have to list the directories that were named along the
  // way.
  if (expected.request != Request::refused) {
    EXPECT_EQ(commandLine.directories, expected.directories);
    EXPECT_EQ(commandLine.settleSeconds, expected.settleSeconds);
  }
}

// Two or three directories make a run; none, one or four are refused with an empty refusal text. A
// dash counts as the start of an option only at the beginning of a word, so "in-2" and "merge--x"
// are plain names. The function at the end turns each label into part of the test's name, for
// which GoogleTest requires letters, digits or underscores and no duplicates within the suite.
INSTANTIATE_TEST_SUITE_P(
    Directories, ReadCommandLineTest,
    ::testing::Values(
        CommandLineCase{"TwoDirectories", {"in", "merge"}, Request::run, {"in", "merge"}, 0, ""},
        CommandLineCase{
            "ThreeDirectories", {"in", "merge", "backup"}, Request::run, {"in", "merge", "backup"}, 0, ""},
        // An empty third argument means no backups, as before there were options.
        CommandLineCase{"EmptyBackup", {"in", "merge", ""}, Request::run, {"in", "merge", ""}, 0, ""},
        CommandLineCase{"DashInsideAName", {"in-2", "merge--x"}, Request::run, {"in-2", "merge--x"}, 0, ""},
        CommandLineCase{"NoArgument", {}, Request::refused, {}, 0, ""},
        CommandLineCase{"OneDirectory", {"in"}, Request::refused, {}, 0, ""},
        CommandLineCase{"FourDirectories", {"in", "merge", "backup", "more"}, Request::refused, {}, 0, ""}),
    [](const ::testing::TestParamInfo<CommandLineCase>& testCase) { return std::string(testCase.param.label); });

// The first "--" is dropped and every word after it is a directory, even one spelt like an option.
// In "in", "--", "--" the first directory comes before the marker and the second "--" is itself a
// name, which gives "in" and "--". The marker lifts no limit: four names after it are still
// refused.
INSTANTIATE_TEST_SUITE_P(
    EndOfOptions, ReadCommandLineTest,
    ::testing::Values(
        CommandLineCase{"DashNamesAfterIt", {"--", "-in", "--merge"}, Request::run, {"-in", "--merge"}, 0, ""},
        CommandLineCase{"BetweenDirectories", {"in", "--", "-v"}, Request::run, {"in", "-v"}, 0, ""},
        CommandLineCase{
            "OptionNamesAfterIt", {"--", "--help", "--version"}, Request::run, {"--help", "--version"}, 0, ""},
        CommandLineCase{"SecondDoubleDashIsADirectory", {"in", "--", "--"}, Request::run, {"in", "--"}, 0, ""},
        CommandLineCase{
            "SettleAfterItIsADirectory", {"--", "in", "--settle=5"}, Request::run, {"in", "--settle=5"}, 0, ""},
        CommandLineCase{"NothingAfterIt", {"in", "merge", "--"}, Request::run, {"in", "merge"}, 0, ""},
        CommandLineCase{"DirectoriesStillCounted", {"--", "a", "b", "c", "d"}, Request::refused, {}, 0, ""}),
    [](const ::testing::TestParamInfo<CommandLineCase>& testCase) { return std::string(testCase.param.label); });

// Help and version are granted whatever the number of directories, so "--help" alone is no refusal
// although a run would need two names. Help wins in either order: "in", "--version", "-h" gives
// help. Reading does not stop at the request: the directories are still collected, and
// "--settle=9" before "--help" leaves 9 in the result.
INSTANTIATE_TEST_SUITE_P(
    HelpAndVersion, ReadCommandLineTest,
    ::testing::Values(CommandLineCase{"Help", {"--help"}, Request::help, {}, 0, ""},
                      CommandLineCase{
                          "HelpAmongDirectories", {"in", "--help", "merge"}, Request::help, {"in", "merge"}, 0, ""},
                      CommandLineCase{"ShortHelp", {"-h"}, Request::help, {}, 0, ""},
                      CommandLineCase{"ShortHelpWinsOverVersion", {"in", "--version", "-h"}, Request::help, {"in"}, 0, ""},
                      CommandLineCase{"Version", {"--version"}, Request::version, {}, 0, ""},
                      CommandLineCase{"VersionWithFourDirectories",
                                      {"a", "b", "c", "d", "--version"},
                                      Request::version,
                                      {"a", "b", "c", "d"},
                                      0,
                                      ""},
                      CommandLineCase{"HelpWinsOverVersion", {"--version", "--help"}, Request::help, {}, 0, ""},
                      CommandLineCase{"HelpWithSettle", {"--settle=9", "--help"}, Request::help, {}, 9, ""}),
    [](const ::testing::TestParamInfo<CommandLineCase>& testCase) { return std::string(testCase.param.label); });

// The value may be joined by "=" or be the next word, and that word is taken unseen: in
// "--settle", "in", "merge" the value is "in", and the refusal quotes the joined form
// "--settle=in". With no word left, just "--settle" is quoted. Only decimal digits count, so
// signs, blanks, fractions, units and hexadecimal are refused, while "0007" gives 7. 4294967296
// must be refused, not wrapped round to 0. Of two readable values the last one stays, and an
// unreadable one is refused even beside "--help".
INSTANTIATE_TEST_SUITE_P(
    Settle, ReadCommandLineTest,
    ::testing::Values(
        CommandLineCase{"Zero", {"--settle=0", "in", "merge"}, Request::run, {"in", "merge"}, 0, ""},
        CommandLineCase{"TwoMinutes", {"--settle=120", "in", "merge"}, Request::run, {"in", "merge"}, 120, ""},
        CommandLineCase{"LeadingZeros", {"in", "--settle=0007", "merge"}, Request::run, {"in", "merge"}, 7, ""},
        CommandLineCase{
            "Largest", {"--settle=4294967295", "in", "merge"}, Request::run, {"in", "merge"}, 4294967295u, ""},
        CommandLineCase{
            "LastOneCounts", {"--settle=5", "--settle=60", "in", "merge"}, Request::run, {"in", "merge"}, 60, ""},
        // A value may follow as the next argument, whatever that is.
        CommandLineCase{"NextArgumentIsNoNumber",
                        {"--settle", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle=in\"" + settleRule},
        CommandLineCase{"NextArgumentIsAnOption",
                        {"--settle", "--help", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle=--help\"" + settleRule},
        CommandLineCase{"WithoutValueAtTheEnd",
                        {"in", "merge", "--settle"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle\"" + settleRule},
        CommandLineCase{
            "Empty", {"--settle=", "in", "merge"}, Request::refused, {}, 0, "Cannot read \"--settle=\"" + settleRule},
        CommandLineCase{"Negative",
                        {"--settle=-1", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle=-1\"" + settleRule},
        CommandLineCase{"PlusSign",
                        {"--settle=+5", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle=+5\"" + settleRule},
        CommandLineCase{"Fraction",
                        {"--settle=1.5", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle=1.5\"" + settleRule},
        CommandLineCase{"LeadingBlank",
                        {"--settle= 5", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle= 5\"" + settleRule},
        CommandLineCase{"TrailingBlank",
                        {"--settle=5 ", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle=5 \"" + settleRule},
        CommandLineCase{"Unit",
                        {"--settle=2m", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle=2m\"" + settleRule},
        CommandLineCase{"Hexadecimal",
                        {"--settle=0x10", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle=0x10\"" + settleRule},
        CommandLineCase{"OneTooLarge",
                        {"--settle=4294967296", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle=4294967296\"" + settleRule},
        CommandLineCase{
            "SeparateValue", {"--settle", "120", "in", "merge"}, Request::run, {"in", "merge"}, 120, ""},
        CommandLineCase{"SeparateValueAfterDirectories",
                        {"in", "merge", "--settle", "0007"},
                        Request::run,
                        {"in", "merge"},
                        7,
                        ""},
        CommandLineCase{"SeparateValueUnreadable",
                        {"--settle", "2m", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle=2m\"" + settleRule},
        CommandLineCase{"Misspelt",
                        {"--settel=5", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Unknown option \"--settel=5\"" + dashHint},
        CommandLineCase{"LongerName",
                        {"--settlement=5", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Unknown option \"--settlement=5\"" + dashHint},
        CommandLineCase{"BadValueWithHelp",
                        {"--help", "--settle=x"},
                        Request::refused,
                        {},
                        0,
                        "Cannot read \"--settle=x\"" + settleRule}),
    [](const ::testing::TestParamInfo<CommandLineCase>& testCase) { return std::string(testCase.param.label); });

INSTANTIATE_TEST_SUITE_P(
    UnknownOptions, ReadCommandLineTest,
    ::testing::Values(
        CommandLineCase{"ShortAfterDirectories",
                        {"in", "merge", "-v"},
                        Request::refused,
                        {},
                        0,
                        "Unknown option \"-v\"" + dashHint},
        CommandLineCase{"LongBeforeDirectories",
                        {"--frobnicate", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Unknown option \"--frobnicate\"" + dashHint},
        CommandLineCase{"LoneDash", {"in", "merge", "-"}, Request::refused, {}, 0, "Unknown option \"-\"" + dashHint},
        CommandLineCase{"HelpInOtherCase", {"--Help"}, Request::refused, {}, 0, "Unknown option \"--Help\"" + dashHint},
        CommandLineCase{"ShortHelpWithValue", {"-h=1"}, Request::refused, {}, 0, "Unknown option \"-h=1\"" + dashHint},
        CommandLineCase{"ShortHelpDoubled", {"-hh"}, Request::refused, {}, 0, "Unknown option \"-hh\"" + dashHint},
        CommandLineCase{
            "HelpWithValue", {"--help=yes"}, Request::refused, {}, 0, "Unknown option \"--help=yes\"" + dashHint},
        CommandLineCase{"WinsOverHelp", {"--help", "-v"}, Request::refused, {}, 0, "Unknown option \"-v\"" + dashHint},
        CommandLineCase{
            "FirstOneNamed", {"-x", "-y", "in", "merge"}, Request::refused, {}, 0, "Unknown option \"-x\"" + dashHint},
        // Quoted by the tool's one rule, so that the line shows where the argument ends.
        CommandLineCase{"QuotesInTheOption",
                        {"-\"x\\", "in", "merge"},
                        Request::refused,
                        {},
                        0,
                        "Unknown option \"-\\\"x\\\\\"" + dashHint}),
    [](const ::testing::TestParamInfo<CommandLineCase>& testCase) { return std::string(testCase.param.label); });

// A case for the dry-run option. It has no settle time, as none of these command lines sets one.
struct DryRunCase {
  const char* label;
  Words arguments;
  Request request;
  // Must be false in a refused case, even when the words contain "-n", because it is compared for
  // every request.
  bool dryRun;
  std::string refusal;
  // Kept last with a default, so that a row can leave it out; only a run whose directories differ
  // from these two has to spell them out. A new member placed after it would force rows to give
  // this one too.
  Words directories = {"in", "merge"};
};
// Same purpose as the printer of the other case type; each type needs its own overload.
void PrintTo(const DryRunCase& testCase, std::ostream* out) { *out << testCase.label; }

// Separate from the other fixture because a parameterised fixture takes a single parameter type.
class DryRunOptionTest : public ::testing::TestWithParam<DryRunCase> {};

// Compares the request, the refusal and the dry-run flag in every case, the directories in a run
// alone.
TEST_P(DryRunOptionTest, ReadsTheDryRunAndRefusesAStatusFileWithIt) {
  const DryRunCase& expected = GetParam();
  const CommandLine commandLine = readCommandLine(expected.arguments);
  EXPECT_EQ(commandLine.request, expected.request);
  EXPECT_EQ(commandLine.refusal, expected.refusal);
  // Stands outside the condition below on purpose: "-n" together with a status file has to come
  // back refused and with the flag false, so the flag cannot simply mirror the words that were
  // seen.
  EXPECT_EQ(commandLine.dryRun, expected.dryRun);
  if (expected.request == Request::run) {
    EXPECT_EQ(commandLine.directories, expected.directories);
  }
}

// The complete refusal, not an ending like the two constants above: it quotes no argument, so it
// is the same for either spelling of the options and for either order.
const std::string dryRunStatusFile =
    "Cannot write a status file in a dry run: leave out --status-file with --dry-run";

// "--dry-run" and "-n" may stand anywhere before "--"; after it "-n" is a directory. The option
// takes no value and cannot be joined with another letter, so "-nh" is unknown as a whole. A
// status file clashes with it whether its name follows "=" or comes as the next word, and the
// clash is refused even when "--help" is present.
INSTANTIATE_TEST_SUITE_P(
    DryRun, DryRunOptionTest,
    ::testing::Values(DryRunCase{"Absent", {"in", "merge"}, Request::run, false, ""},
                      DryRunCase{"Long", {"in", "--dry-run", "merge"}, Request::run, true, ""},
                      DryRunCase{"Short", {"-n", "in", "merge"}, Request::run, true, ""},
                      DryRunCase{"AfterEndOfOptionsIsADirectory", {"in", "--", "-n"}, Request::run, false, "", {"in", "-n"}},
                      DryRunCase{"WithValue",
                                 {"--dry-run=yes", "in", "merge"},
                                 Request::refused,
                                 false,
                                 "Unknown option \"--dry-run=yes\"" + dashHint},
                      DryRunCase{"JoinedWithHelp", {"-nh"}, Request::refused, false,
                                 "Unknown option \"-nh\"" + dashHint},
                      DryRunCase{"WithStatusFile",
                                 {"-n", "--status-file=status.json", "in", "merge"},
                                 Request::refused,
                                 false,
                                 dryRunStatusFile},
                      DryRunCase{"WithStatusFileWinsOverHelp",
                                 {"--status-file", "status.json", "--help", "--dry-run"},
                                 Request::refused,
                                 false,
                                 dryRunStatusFile}),
    [](const ::testing::TestParamInfo<DryRunCase>& testCase) { return std::string(testCase.param.label); });

}  // namespace
}  // namespace mcmerge
