/*
 * Checks how the arguments of the report program become settings, or a refusal with its exact
 * wording. One parameterized test serves two tables: for accepted command lines it compares the
 * settings one by one, for refused ones only the request and the message. The dry limit and the
 * CSV separator have no column in the tables, so their accepted values have a test of their own at
 * the end.
 */
#include "cli/report_command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace mcmerge {
namespace {

using ReportRequest = ReportCommandLine::Request;
using Words = std::vector<std::string>;
using RunRange = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// This and the rules below are the endings of refusal messages. Each begins with the colon that
// follows "Cannot read the value ... of --option", so a change of wording is made here once for
// all its cases.
const std::string kilnRule = ": the option is --kiln=K, K a kiln number from 0 to 9";
const std::string runsRule =
    ": the option is --runs=FROM-TO or --runs=RUN, each a run number from 0 to 999, FROM not above TO";
const std::string lastRule = ": the option is --last=N, N a whole number of runs from 1 up";
// The range ends at 23 because the dry limit must stay below the wet limit, which is 24 at most.
const std::string dryRule =
    ": the option is --dry-limit=PERCENT, PERCENT a whole number from 1 to 23, below the wet limit";
const std::string separatorRule =
    ": the option is --csv-separator=C, C one tab or punctuation character other than '\"' and '.', such as ';'";
const std::string wetRule = ": the option is --wet-limit=PERCENT, PERCENT a whole number from 9 to 24";

// One command line and what must be read from it. When the request is refused, only the request
// and the refusal are compared, and the other fields are fillers.
struct ReportCommandLineCase {
  const char* label;
  Words arguments;
  ReportRequest request;
  std::string mergeDirectory;
  std::optional<std::uint64_t> kiln;
  RunRange runs;
  std::optional<std::uint64_t> lastRuns;
  unsigned wetLimit;
  Words csvFiles;
  bool verify;
  std::string refusal;
};
// GoogleTest finds this function through the namespace of the type and calls it to show a
// parameter; without it a failure would print the bytes of the struct.
void PrintTo(const ReportCommandLineCase& testCase, std::ostream* out) { *out << testCase.label; }

class ReadReportCommandLineTest : public ::testing::TestWithParam<ReportCommandLineCase> {};

TEST_P(ReadReportCommandLineTest, ReadsEverySetting) {
  const ReportCommandLineCase& expected = GetParam();
  const ReportCommandLine commandLine = readReportCommandLine(expected.arguments);
  EXPECT_EQ(commandLine.request, expected.request);
  // Compared for accepted lines too, where it must be empty.
  EXPECT_EQ(commandLine.refusal, expected.refusal);
  // A refused command line promises nothing about its settings, so they are not looked at.
  if (expected.request == ReportRequest::refused) return;
  EXPECT_EQ(commandLine.mergeDirectory, expected.mergeDirectory);
  EXPECT_EQ(commandLine.selection.kiln, expected.kiln);
  EXPECT_EQ(commandLine.selection.runs, expected.runs);
  EXPECT_EQ(commandLine.selection.lastRuns, expected.lastRuns);
  EXPECT_EQ(commandLine.wetLimit, expected.wetLimit);
  Words csvFiles;
  // Only the paths go into the comparison, in the order given; the format is checked on each file
  // by itself.
  for (const ReportFile& file : commandLine.files) {
    EXPECT_EQ(file.format, ReportFormat::csv);
    csvFiles.push_back(file.path);
  }
  EXPECT_EQ(csvFiles, expected.csvFiles);
  EXPECT_EQ(commandLine.verify, expected.verify);
}

// Gives each case its label as the end of the test's name, in place of a plain index. Labels must
// therefore be unique within a table and made of letters, digits and underscores.
std::string caseLabel(const ::testing::TestParamInfo<ReportCommandLineCase>& testCase) {
  return testCase.param.label;
}

// Short for an option that was not given; it fits the kiln, the runs and the last count alike,
// though their optional types differ.
const auto none = std::nullopt;

// A single run stands for a range of one, so "--runs 7" gives 7 to 7, and kiln 0 is a chosen kiln,
// not the same as none. A wet limit that is not given is 19. Help and version need no merge
// directory and leave it empty even when one is given, as in ShortHelp, while options beside them
// are still read: Help keeps kiln 3.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ReadReportCommandLineTest,
    ::testing::Values(
        ReportCommandLineCase{"DirectoryAlone", {"merge"}, ReportRequest::run, "merge", none, none, none, 19, {}, false, ""},
        ReportCommandLineCase{"EveryOptionJoined",
                              {"--kiln=3", "--runs=40-45", "--last=2", "--wet-limit=21", "--csv=out.csv", "--verify",
                               "merge"},
                              ReportRequest::run, "merge", 3, std::pair(40, 45), 2, 21, {"out.csv"}, true, ""},
        ReportCommandLineCase{"EveryOptionSeparate",
                              {"merge", "--kiln", "0", "--runs", "7", "--last", "1", "--wet-limit", "9", "--csv",
                               "out.csv"},
                              ReportRequest::run, "merge", 0, std::pair(7, 7), 1, 9, {"out.csv"}, false, ""},
        ReportCommandLineCase{"HighestValues", {"--kiln=9", "--runs=0-999", "--wet-limit=24", "m"}, ReportRequest::run,
                              "m", 9, std::pair(0, 999), none, 24, {}, false, ""},
        ReportCommandLineCase{"LastOfARepeatedOptionCounts", {"--kiln=1", "--kiln=2", "m"}, ReportRequest::run, "m", 2,
                              none, none, 19, {}, false, ""},
        ReportCommandLineCase{"EveryCsvFileIsWritten", {"--csv=a.csv", "m", "--csv", "b.csv"}, ReportRequest::run, "m",
                              none, none, none, 19, {"a.csv", "b.csv"}, false, ""},
        ReportCommandLineCase{"SeparateValueMayBeginWithADash", {"--csv", "-out.csv", "m"}, ReportRequest::run, "m", none,
                              none, none, 19, {"-out.csv"}, false, ""},
        ReportCommandLineCase{"DashDirectoryAfterDoubleDash", {"--verify", "--", "--kiln=3"}, ReportRequest::run,
                              "--kiln=3", none, none, none, 19, {}, true, ""},
        ReportCommandLineCase{"Help", {"--help", "--kiln=3"}, ReportRequest::help, "", 3, none, none, 19, {}, false, ""},
        ReportCommandLineCase{"HelpWinsOverVersion", {"--version", "--help"}, ReportRequest::help, "", none, none, none, 19,
                              {}, false, ""},
        ReportCommandLineCase{"ShortHelp", {"m", "-h"}, ReportRequest::help, "", none, none, none, 19, {}, false, ""},
        ReportCommandLineCase{"VersionWithoutDirectory", {"--version"}, ReportRequest::version, "", none, none, none, 19, {},
                              false, ""}),
    caseLabel);

// Builds a refused case from what matters in it; the rest is filled with empty values and the
// default wet limit, which the test does not compare.
ReportCommandLineCase refusal(const char* label, Words arguments, std::string reason) {
  return {label, std::move(arguments), ReportRequest::refused, "", none, none, none, 19, {}, false, std::move(reason)};
}

// A value that is absent and one that is empty are told apart: "--kiln" at the end needs a value,
// while "--kiln=" has the value "", which cannot be read. A dry limit of 19 is within its own
// range and fails only against the wet limit. That comparison has to wait for the last argument,
// as a dry limit of 12 is refused because of a wet limit of 10 given after it.
INSTANTIATE_TEST_SUITE_P(
    Refused, ReadReportCommandLineTest,
    ::testing::Values(
        refusal("NoDirectory", {"--verify"}, "Requires one merge directory; none was given"),
        refusal("TwoDirectories", {"a", "b"}, "Requires one merge directory; 2 were given"),
        refusal("UnknownOption", {"m", "-v"},
                "Unknown option \"-v\": to name a merge directory that begins with \"-\", put \"--\" before it"),
        refusal("ValueOnAFlag", {"m", "--verify=yes"},
                "Unknown option \"--verify=yes\": to name a merge directory that begins with \"-\", put \"--\" "
                "before it"),
        refusal("RefusalWinsOverHelp", {"--help", "--kiln=10", "m"},
                "Cannot read the value \"10\" of --kiln" + kilnRule),
        refusal("KilnNotANumber", {"--kiln=x", "m"}, "Cannot read the value \"x\" of --kiln" + kilnRule),
        refusal("KilnEmpty", {"--kiln=", "m"}, "Cannot read the value \"\" of --kiln" + kilnRule),
        refusal("KilnMissingAtTheEnd", {"m", "--kiln"}, "The option --kiln needs a value: --kiln=K, K a kiln number "
                                                         "from 0 to 9"),
        refusal("RunsBackwards", {"--runs=45-40", "m"}, "Cannot read the value \"45-40\" of --runs" + runsRule),
        refusal("RunsAboveRange", {"--runs=1-1000", "m"}, "Cannot read the value \"1-1000\" of --runs" + runsRule),
        refusal("RunsOpenEnded", {"--runs=4-", "m"}, "Cannot read the value \"4-\" of --runs" + runsRule),
        refusal("RunsSigned", {"--runs=-4", "m"}, "Cannot read the value \"-4\" of --runs" + runsRule),
        refusal("LastZero", {"--last=0", "m"}, "Cannot read the value \"0\" of --last" + lastRule),
        refusal("LastFraction", {"--last", "1.5", "m"}, "Cannot read the value \"1.5\" of --last" + lastRule),
        refusal("WetLimitBelowRange", {"--wet-limit=8", "m"}, "Cannot read the value \"8\" of --wet-limit" + wetRule),
        refusal("WetLimitAboveRange", {"--wet-limit=25", "m"}, "Cannot read the value \"25\" of --wet-limit" + wetRule),
        refusal("CsvWithoutName", {"--csv=", "m"},
                "Cannot read the value \"\" of --csv: the option is --csv=FILE, FILE the name of the file to write"),
        refusal("DryLimitZero", {"--dry-limit=0", "m"}, "Cannot read the value \"0\" of --dry-limit" + dryRule),
        refusal("DryLimitFraction", {"--dry-limit", "7.5", "m"}, "Cannot read the value \"7.5\" of --dry-limit" + dryRule),
        refusal("DryLimitAtTheDefaultWetLimit", {"--dry-limit=19", "m"},
                "The dry limit 19 % is not below the wet limit 19 %: --dry-limit must be lower than --wet-limit"),
        refusal("DryLimitAboveAWetLimitGivenAfterIt", {"--dry-limit=12", "--wet-limit=10", "m"},
                "The dry limit 12 % is not below the wet limit 10 %: --dry-limit must be lower than --wet-limit"),
        refusal("SeparatorTwoCharacters", {"--csv-separator=;;", "m"},
                "Cannot read the value \";;\" of --csv-separator" + separatorRule),
        refusal("SeparatorEmpty", {"--csv-separator=", "m"},
                "Cannot read the value \"\" of --csv-separator" + separatorRule),
        refusal("SeparatorQuote", {"--csv-separator", "\"", "m"},
                "Cannot read the value \"\\\"\" of --csv-separator" + separatorRule),
        refusal("SeparatorPoint", {"--csv-separator=.", "m"},
                "Cannot read the value \".\" of --csv-separator" + separatorRule),
        refusal("SeparatorDigit", {"--csv-separator=0", "m"},
                "Cannot read the value \"0\" of --csv-separator" + separatorRule),
        refusal("SeparatorLetter", {"--csv-separator=x", "m"},
                "Cannot read the value \"x\" of --csv-separator" + separatorRule)),
    caseLabel);

// Covers the defaults and both ways of giving a value, joined with "=" and as the next argument.
TEST(ReadReportCommandLine, DryLimitAndCsvSeparator) {
  const ReportCommandLine defaults = readReportCommandLine(Words{"m"});
  // Without the option there is no dry limit at all, rather than a default number.
  EXPECT_EQ(defaults.dryLimit, std::nullopt);
  EXPECT_EQ(defaults.csvSeparator, ',');

  const ReportCommandLine joined = readReportCommandLine(Words{"--dry-limit=8", "--csv-separator=;", "m"});
  // Prints the refusal on failure, which tells why the line was not accepted.
  EXPECT_EQ(joined.request, ReportRequest::run) << joined.refusal;
  EXPECT_EQ(joined.dryLimit, 8u);
  EXPECT_EQ(joined.csvSeparator, ';');

  // Takes the highest value of both limits. The wet limit must be raised along with the dry one,
  // since 23 would be refused against the default of 19.
  const ReportCommandLine separate =
      readReportCommandLine(Words{"--wet-limit", "24", "--dry-limit", "23", "--csv-separator", "\t", "m"});
  EXPECT_EQ(separate.request, ReportRequest::run) << separate.refusal;
  EXPECT_EQ(separate.dryLimit, 23u);
  EXPECT_EQ(separate.csvSeparator, '\t');
}

}  // namespace
}  // namespace mcmerge
