// The options of the command line, end to end: what is printed, the status,
// and that a refused or informational command line creates nothing. The tool
// runs in the scratch directory, so a relative directory argument such as
// "-v" would be created where the tree shows it.

#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "board_files.h"
#include "merge_lines.h"
#include "time_stamp.h"
#include "tool_test.h"
#include "usage_text.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;

// The tool is started under this name and the expected usage text is built with it, so the two
// agree only while both take it from here.
const std::string programName = "mcmerge";

// The caller passes the option with its quotation marks already around it, as in "\"-v\"". The
// closing newline belongs to the text, since it is compared as the last line of the output.
std::string unknownOption(const std::string& quotedOption) {
  return "Unknown option " + quotedOption + ": to name a directory that begins with \"-\", put \"--\" before it\n";
}

// The argument is quoted as the tool reports it, not always as it was typed: a value given
// separately is joined with "=", so --settle 2m is expected as "--settle=2m", while an option with
// no value after it stays "--settle". The upper limit is 2^32 - 1.
std::string unreadableSettle(const std::string& quotedArgument) {
  return "Cannot read " + quotedArgument +
         ": the option is --settle=SECONDS, SECONDS a whole number from 0 to 4294967295\n";
}

// The two stamps tie the methods together: runWith sets them and bannerAndUsage reads them, so the
// expected text must be built after the run it is compared with and before another runWith call.
class CommandLineTest : public ToolTest {
 protected:
  /// Runs the tool as "mcmerge" in the scratch directory; "<tmp>" in an
  /// argument stands for the scratch directory. The stamps of the minute the
  /// run started and ended are kept for outputs that show them.
  ToolRun runWith(const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    for (std::string argument : arguments) {
      // Only a leading "<tmp>" is replaced, and 5 is its length: "<tmp>/in" becomes the scratch
      // directory followed by "/in", while "-v" or "--settle=120" passes through unchanged. The
      // loop takes each argument by value because it edits it here.
      if (argument.starts_with("<tmp>")) argument.replace(0, 5, fs::narrow(root()));
      words.push_back(argument);
    }
    ToolOptions options;
    options.workingDirectory = root();
    stampBefore_ = localTimeStamp();
    ToolRun result = runTool(toolBinary, words, options, programName);
    stampAfter_ = localTimeStamp();
    // Expected texts name the scratch directory "<tmp>", so its real path has to be taken out of
    // the output before any comparison.
    result.output = canonicalOutput(result.output, root());
    // A refusal is held to this too: its reason is expected in the standard output, not here. The
    // check is an EXPECT because GoogleTest's ASSERT macros return without a value and cannot
    // stand in a function that returns one.
    EXPECT_EQ(result.errorOutput, "");
    return result;
  }

  /// The banner, the usage text with this run's stamps and `after`. A minute
  /// may turn while the tool runs; its stamps are then one of the two.
  std::string bannerAndUsage(const ToolRun& result, const std::string& after = "") const {
    const std::string withLaterStamp = banner + usageText(programName, stampAfter_) + after;
    // If the run starts in one minute and ends in the next, the tool may have printed either
    // stamp. The later one is chosen only when the whole output matches it; otherwise the text
    // with the earlier stamp is returned, and any other difference then fails in the caller's
    // comparison.
    return result.output == withLaterStamp ? withLaterStamp : banner + usageText(programName, stampBefore_) + after;
  }

  // The scratch directory as it stands before a run: two empty directories. A tree maps a
  // directory to "<dir>" and a file to its content, so anything a run creates, such as new-merge
  // or -v, shows up as an extra entry.
  static Tree untouchedTree() { return {{"in", "<dir>"}, {"merge", "<dir>"}}; }

 private:
  std::string stampBefore_;
  std::string stampAfter_;
};

struct ArgumentsCase {
  const char* label;
  std::vector<std::string> arguments;
};
// GoogleTest finds this overload through the namespace of the case type and uses it to show the
// parameter. Without it, a struct that has no other way to be printed appears as raw bytes.
void PrintTo(const ArgumentsCase& testCase, std::ostream* out) { *out << testCase.label; }

// The fixture already derives from testing::Test through its base, so only the parameter interface
// is added; TestWithParam would bring in a second copy of that base.
class HelpTest : public CommandLineTest, public ::testing::WithParamInterface<ArgumentsCase> {};

// A help request wins wherever it stands and whichever valid option comes with it, even after
// --version. One case names a merge directory that does not exist, which would appear in the tree
// if the tool created directories before it answered.
INSTANTIATE_TEST_SUITE_P(Requests, HelpTest,
                         ::testing::Values(ArgumentsCase{"Alone", {"--help"}},
                                           ArgumentsCase{"AfterDirectories", {"<tmp>/in", "<tmp>/new-merge", "--help"}},
                                           ArgumentsCase{"WithVersion", {"--version", "--help"}},
                                           ArgumentsCase{"WithSettle", {"--help", "--settle=120"}},
                                           ArgumentsCase{"WithQuiet", {"-q", "--help"}},
                                           ArgumentsCase{"Short", {"-h"}},
                                           ArgumentsCase{"ShortAfterDirectories", {"<tmp>/in", "<tmp>/merge", "-h"}}),
                         caseName<ArgumentsCase>);

TEST_P(HelpTest, PrintsBannerAndUsageAndEndsWithStatusZero) {
  const ToolRun result = runWith(GetParam().arguments);

  EXPECT_EQ(result.exitStatus, 0);
  // Equality with the bare usage text also proves that no reason line follows it, which is what
  // sets a help request apart from a refusal.
  EXPECT_EQ(result.output, bannerAndUsage(result));
  EXPECT_EQ(readTree(root()), untouchedTree());
}

class VersionTest : public CommandLineTest, public ::testing::WithParamInterface<ArgumentsCase> {};

INSTANTIATE_TEST_SUITE_P(Requests, VersionTest,
                         ::testing::Values(ArgumentsCase{"Alone", {"--version"}},
                                           ArgumentsCase{"AfterDirectories",
                                                         {"<tmp>/in", "<tmp>/new-merge", "--version"}}),
                         caseName<ArgumentsCase>);

// Puts a backslash before each character that is special in a regular expression; "$&" in the
// replacement stands for the character matched. So "1.2" becomes "1\.2", and its dot no longer
// matches just any character.
std::string escapedForRegex(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// One line, without the banner: the name, the project's version and the build
// time the banner shows.
TEST_P(VersionTest, PrintsOneLineWithTheBuildTimeOfTheBannerAndEndsWithStatusZero) {
  const ToolRun result = runWith(GetParam().arguments);

  EXPECT_EQ(result.exitStatus, 0);
  // The match keeps iterators into result.output, not copies, so that string must stay alive and
  // unchanged until match.str(1) has been read below.
  std::smatch match;
  // The one capture group is the build time, compared with the banner below. A day below ten is
  // padded with a space, hence the space in "[ 123]". Because regex_match must cover the whole
  // output, a banner or a second line would fail the test.
  const std::regex versionLine("mcmerge " + escapedForRegex(MCMERGE_TEST_VERSION) +
                               R"( \(built ([A-Z][a-z]{2} [ 123]\d \d{4} \d{2}:\d{2}:\d{2})\)\n)");
  // This must be an ASSERT: without a match the group is empty, and the search below would look
  // for a build time that was never read.
  ASSERT_TRUE(std::regex_match(result.output, match, versionLine)) << result.output;
  // Called directly rather than through runWith, since only the banner's build line is searched
  // for; neither the program name nor the minute stamps matter here.
  const ToolRun help = runTool(toolBinary, {"--help"});
  EXPECT_NE(help.output.find("Built " + match.str(1) + ".\n"), std::string::npos) << help.output;
  EXPECT_EQ(readTree(root()), untouchedTree());
}

struct RefusalCase {
  const char* label;
  std::vector<std::string> arguments;
  std::string reason;  // the line after the usage text; none for a wrong number of directories
};
void PrintTo(const RefusalCase& testCase, std::ostream* out) { *out << testCase.label; }

class RefusedCommandLineTest : public CommandLineTest, public ::testing::WithParamInterface<RefusalCase> {};

// An unknown option is refused even beside --help. 4294967296 is one above the largest value
// accepted. After "--", "-v" and "-w" count as directories, which makes four, so that case fails
// on the number of directories and has no reason line; so does a valid --settle with a single
// directory.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedCommandLineTest,
    ::testing::Values(
        // Once taken for a third directory: a backup directory named "-v" was created.
        RefusalCase{"ShortOptionAfterDirectories", {"<tmp>/in", "<tmp>/merge", "-v"}, unknownOption("\"-v\"")},
        RefusalCase{"LongOptionBeforeDirectories",
                    {"--frobnicate", "<tmp>/in", "<tmp>/merge"},
                    unknownOption("\"--frobnicate\"")},
        RefusalCase{"LoneDash", {"<tmp>/in", "<tmp>/merge", "-"}, unknownOption("\"-\"")},
        RefusalCase{"OptionInOtherCase", {"--HELP"}, unknownOption("\"--HELP\"")},
        RefusalCase{"UnknownOptionWithHelp", {"--help", "-v"}, unknownOption("\"-v\"")},
        // A value may follow as the next argument, whatever that is.
        RefusalCase{"SettleTakesTheNextArgument",
                    {"--settle", "--help", "<tmp>/in", "<tmp>/merge"},
                    unreadableSettle("\"--settle=--help\"")},
        RefusalCase{"SettleWithoutValueAtTheEnd", {"<tmp>/in", "<tmp>/merge", "--settle"}, unreadableSettle("\"--settle\"")},
        RefusalCase{"SettleSeparateValueWithUnit", {"--settle", "2m", "<tmp>/in", "<tmp>/merge"},
                    unreadableSettle("\"--settle=2m\"")},
        RefusalCase{"SettleEmpty", {"--settle=", "<tmp>/in", "<tmp>/merge"}, unreadableSettle("\"--settle=\"")},
        RefusalCase{"SettleNegative", {"--settle=-1", "<tmp>/in", "<tmp>/merge"}, unreadableSettle("\"--settle=-1\"")},
        RefusalCase{
            "SettleFraction", {"<tmp>/in", "<tmp>/merge", "--settle=1.5"}, unreadableSettle("\"--settle=1.5\"")},
        RefusalCase{"SettleTooLarge",
                    {"--settle=4294967296", "<tmp>/in", "<tmp>/merge"},
                    unreadableSettle("\"--settle=4294967296\"")},
        RefusalCase{"SettleWithUnit", {"--settle=2m", "<tmp>/in", "<tmp>/merge"}, unreadableSettle("\"--settle=2m\"")},
        RefusalCase{"SettleWithOneDirectory", {"--settle=120", "<tmp>/in"}, ""},
        RefusalCase{"FourDirectoriesAfterDoubleDash", {"--", "<tmp>/in", "<tmp>/merge", "-v", "-w"}, ""}),
    caseName<RefusalCase>);

TEST_P(RefusedCommandLineTest, PrintsBannerUsageAndReasonCreatesNothingAndEndsWithStatusOne) {
  const ToolRun result = runWith(GetParam().arguments);

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, bannerAndUsage(result, GetParam().reason));
  // The cases name directories that exist, so a stray one would come from an option taken for a
  // directory, such as "-v" in the scratch directory.
  EXPECT_EQ(readTree(root()), untouchedTree());
}

struct AcceptedCase {
  const char* label;
  std::vector<std::string> arguments;
  bool mergeIsDashV;  // else the merge directory is <tmp>/merge
};
void PrintTo(const AcceptedCase& testCase, std::ostream* out) { *out << testCase.label; }

class AcceptedCommandLineTest : public CommandLineTest, public ::testing::WithParamInterface<AcceptedCase> {};

// "--" ends the options but not the list of directories: those before it still count, so
// "<tmp>/in", "--", "-v" gives two. Zero and leading zeros are valid values for --settle, and a
// separate value may be the last argument.
INSTANTIATE_TEST_SUITE_P(
    Accepted, AcceptedCommandLineTest,
    ::testing::Values(AcceptedCase{"DashDirectoryAfterDoubleDash", {"--", "<tmp>/in", "-v"}, true},
                      AcceptedCase{"DoubleDashBetweenDirectories", {"<tmp>/in", "--", "-v"}, true},
                      AcceptedCase{"SettleBeforeDirectories", {"--settle=120", "<tmp>/in", "<tmp>/merge"}, false},
                      AcceptedCase{"SettleAfterDirectories", {"<tmp>/in", "<tmp>/merge", "--settle=0"}, false},
                      AcceptedCase{"SettleBeforeDoubleDash", {"--settle=007", "--", "<tmp>/in", "-v"}, true},
                      AcceptedCase{"SettleWithSeparateValue", {"--settle", "120", "<tmp>/in", "<tmp>/merge"}, false},
                      AcceptedCase{"SettleWithSeparateValueLast", {"<tmp>/in", "<tmp>/merge", "--settle", "5"}, false}),
    caseName<AcceptedCase>);

TEST_P(AcceptedCommandLineTest, RunsOnTheDirectoryArguments) {
  const bool mergeIsDashV = GetParam().mergeIsDashV;
  // Written long before, so that no --settle value of the table leaves it.
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  // The age has to be set after the file is written, since writing gives it a new time. 3600
  // seconds is far above 120, the largest value in the table.
  setAge(in() / "3_045012.mc", 3600);

  const ToolRun result = runWith(GetParam().arguments);

  EXPECT_EQ(result.exitStatus, 0);
  // The tool prints a directory as it was given until it has validated it, and by its full path
  // from then on. For "-v" the expected lines therefore change from "-v" to "<tmp>/-v" at "using
  // path"; for the other cases both strings are the same.
  const std::string given = mergeIsDashV ? "-v" : "<tmp>/merge";
  const std::string canonical = mergeIsDashV ? "<tmp>/-v" : "<tmp>/merge";
  const std::string mergeName = canonical + "/3_045012.mc";
  // The lines that name the merge directory are spelled out because it differs between cases. The
  // line about creating a directory is expected for "-v" alone, as merge exists beforehand. The
  // name 3_045012.mc gives kiln 3, run 45, package 12, and the summary of that run is package 0,
  // hence 3_045000.mc.
  EXPECT_EQ(result.output,
            banner + "- input directory:\t<tmp>/in\n- output directory:\t" + given + "\n- backup directory:\t\n\n" +
                "-> validating directory \"<tmp>/in\"\n-> using path \"<tmp>/in\"\n" + "-> validating directory \"" +
                given + "\"\n" + (mergeIsDashV ? "-> attempting to create new directory \"-v\"\n" : "") +
                "-> using path \"" + canonical + "\"\n" + "\nReading from \"<tmp>/in\" and merging into \"" +
                canonical + "\"...\n" + lines::found("3_045012.mc") + lines::identity("kiln=3, run=45, pkg=12") +
                "-> moving 3_045012.mc to " + mergeName + "\n" + lines::scheduling("3_045000.mc") +
                lines::removalPhase + lines::rebuildPhase + "\n-> rebuilding kiln=3, run=45, pkg=0 (" + canonical +
                "/3_045000.mc)\n" + lines::reading("kiln=3, run=45, pkg=12", "3_045012.mc", 2) +
                lines::boardTotals(boards::resultOfTwo) + report(1, 0, 1, 0, 1, 2));
  const std::string mergeInTree = mergeIsDashV ? "-v" : "merge";
  Tree expected = untouchedTree();
  // For "-v" this adds a third directory, and merge stays expected as an empty one, which proves
  // the tool did not write there; otherwise it repeats an entry already present. No file is listed
  // under in, so the package must have been moved, not copied.
  expected[mergeInTree] = "<dir>";
  expected[mergeInTree + "/3_045012.mc"] = boards::tenAndTwelve;
  expected[mergeInTree + "/3_045000.mc"] = boards::summaryOfTwo;
  EXPECT_EQ(readTree(root()), expected);
}

// A file a share is still receiving stays for the next run; one written long
// enough ago is merged as without the option.
TEST_F(CommandLineTest, SettleLeavesOnlyTheFilesWrittenTooRecently) {
  writeFile(in() / "3_045012.mc", boards::tenAndTwelve);
  // Files only grow older while the test runs, so one second above the limit of 120 is enough
  // here.
  setAge(in() / "3_045012.mc", 121);
  writeFile(in() / "3_045013.mc", boards::tenAndTwelveAgain);
  // This file must still be younger than 120 seconds when the tool looks at it, so 100 leaves 20
  // seconds for a slow start.
  setAge(in() / "3_045013.mc", 100);

  const ToolRun result = runWith({"--settle=120", "<tmp>/in", "<tmp>/merge"});

  EXPECT_EQ(result.exitStatus, 0);
  using namespace lines;
  // The file that is too recent is still found and identified before it is left, so it has those
  // two lines but no moving or scheduling line. The rebuild then reads package 12 alone and counts
  // its two boards.
  EXPECT_EQ(result.output,
            startOfRun(false) + found("3_045012.mc") + identity(identityOf("3_045012.mc")) +
                moving("3_045012.mc", "3_045012.mc") + scheduling("3_045000.mc") + found("3_045013.mc") +
                identity(identityOf("3_045013.mc")) + "-> " + inPath("3_045013.mc") +
                " was last written less than 120 seconds ago, so leaving it in the input directory for the next run\n" +
                removalPhase + rebuildPhase + rebuilding(identityOf("3_045000.mc"), "3_045000.mc") +
                reading(identityOf("3_045012.mc"), "3_045012.mc", 2) + boardTotals(boards::resultOfTwo) +
                report(1, 0, 1, 0, 1, 2));
  Tree expected = untouchedTree();
  // The waiting file keeps its content and its place in the input directory, and nothing of it may
  // appear under merge.
  expected["in/3_045013.mc"] = boards::tenAndTwelveAgain;
  expected["merge/3_045012.mc"] = boards::tenAndTwelve;
  expected["merge/3_045000.mc"] = boards::summaryOfTwo;
  EXPECT_EQ(readTree(root()), expected);
}

}  // namespace
}  // namespace mcmerge::test
