/*
 * Turns the arguments of mcmerge-report into a ReportCommandLine, or into one that carries only a
 * refusal and its reason. readReportCommandLine builds a table of options whose apply functions
 * check a value and store it in the shared command line, and parseArguments works through the
 * arguments with it. Those functions answer a bad value with false and leave the wording to the
 * texts below. What no single option can judge, the two limits against each other and the count of
 * operands, is checked after parsing.
 */
#include "cli/report_command_line.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/option_parser.h"
#include "data/whole_number_text.h"
#include "fs/path_text.h"
#include "report/report_csv.h"
#include "report/run_marks.h"

namespace mcmerge {
namespace {

// Both ends of these ranges are allowed. The option table below and the usage text spell the same
// numbers out, so they must change together.
constexpr std::uint64_t highestKiln = 9;
constexpr std::uint64_t highestRun = 999;

bool applyKiln(std::string_view value, ReportCommandLine& commandLine) {
  // A value that cannot be read leaves the optional empty, and that is itself the answer. The
  // emptied selection goes no further, as refused() starts afresh.
  commandLine.selection.kiln = wholeNumberText(value, 0, highestKiln);
  return commandLine.selection.kiln.has_value();
}

bool applyRuns(std::string_view value, ReportCommandLine& commandLine) {
  // Without a dash, find gives npos, substr(0, npos) is the whole value and the end is copied from
  // the start: "7" becomes 7 to 7, "3-12" becomes 3 to 12, and "12-3" is refused below.
  const std::size_t dash = value.find('-');
  const std::optional<std::uint64_t> from = wholeNumberText(value.substr(0, dash), 0, highestRun);
  const std::optional<std::uint64_t> to =
      dash == std::string_view::npos ? from : wholeNumberText(value.substr(dash + 1), 0, highestRun);
  if (!from || !to || *from > *to) return false;
  commandLine.selection.runs = std::pair(*from, *to);
  return true;
}

bool applyLast(std::string_view value, ReportCommandLine& commandLine) {
  commandLine.selection.lastRuns = wholeNumberText(value, 1, UINT64_MAX);
  return commandLine.selection.lastRuns.has_value();
}

bool applyWetLimit(std::string_view value, ReportCommandLine& commandLine) {
  const std::optional<unsigned> limit = parseWetLimit(value);
  // wetLimit is a plain number that already holds the default, so it is written only when a limit
  // was read.
  if (limit) commandLine.wetLimit = *limit;
  return limit.has_value();
}

bool applyDryLimit(std::string_view value, ReportCommandLine& commandLine) {
  commandLine.dryLimit = parseDryLimit(value);
  return commandLine.dryLimit.has_value();
}

bool applyCsvSeparator(std::string_view value, ReportCommandLine& commandLine) {
  // The size is tested first, as front() on an empty value is undefined.
  if (value.size() != 1 || !isCsvSeparator(value.front())) return false;
  commandLine.csvSeparator = value.front();
  return true;
}

bool applyFile(ReportFormat format, std::string_view value, ReportCommandLine& commandLine) {
  if (value.empty()) return false;
  // Appends rather than replaces, which is why repeated --csv and --html options all count.
  commandLine.files.push_back({format, std::string(value)});
  return true;
}

bool applyCsv(std::string_view value, ReportCommandLine& commandLine) {
  return applyFile(ReportFormat::csv, value, commandLine);
}

bool applyHtml(std::string_view value, ReportCommandLine& commandLine) {
  return applyFile(ReportFormat::html, value, commandLine);
}


// The reasons are built in steps: GCC 12 warns wrongly (-Wrestrict) about long
// chains of + that start with a literal.
std::string unreadableValue(const OptionRule& option, std::string_view value) {
  std::string reason = "Cannot read the value ";
  reason += fs::quoted(value);
  reason += " of ";
  reason += option.name;
  reason += ": the option is ";
  reason += option.form;
  return reason;
}

std::string missingValue(const OptionRule& option) {
  std::string reason = "The option ";
  reason += option.name;
  reason += " needs a value: ";
  reason += option.form;
  return reason;
}

std::string unknownOption(std::string_view argument) {
  std::string reason = "Unknown option ";
  reason += fs::quoted(argument);
  reason += ": to name a merge directory that begins with \"-\", put \"--\" before it";
  return reason;
}

std::string wrongOperandCount(std::size_t count) {
  std::string reason = "Requires one merge directory; ";
  reason += count == 0 ? "none was given" : std::to_string(count) + " were given";
  return reason;
}

// Checked once every option is read, as --wet-limit may come after --dry-limit.
std::string dryLimitNotBelowWetLimit(unsigned dryLimit, unsigned wetLimit) {
  std::string reason = "The dry limit ";
  reason += std::to_string(dryLimit);
  reason += " % is not below the wet limit ";
  reason += std::to_string(wetLimit);
  reason += " %: --dry-limit must be lower than --wet-limit";
  return reason;
}

// Starts from a fresh command line, so values read before the refusal, such as a file to write, do
// not survive into it.
ReportCommandLine refused(std::string reason) {
  ReportCommandLine commandLine;
  commandLine.request = ProgramRequest::refused;
  commandLine.refusal = std::move(reason);
  return commandLine;
}

constexpr RefusalWording wording{unknownOption, unreadableValue, missingValue};

}  // namespace

ReportCommandLine readReportCommandLine(std::span<const std::string> arguments) {
  ReportCommandLine commandLine;
  // Each option reads its value into the command line: one entry per option.
  const auto into = [&](bool (*apply)(std::string_view, ReportCommandLine&)) {
    // apply is copied, since it is a parameter of the outer lambda and gone when that returns;
    // commandLine is held by reference, as it outlives the option table.
    return [&commandLine, apply](std::string_view value) { return apply(value, commandLine); };
  };
  // The flag entries return the value they assign, true, which counts as accepted. --wet-packages
  // sets packages too, because report() reads the packages only when that is set.
  const OptionRule options[] = {
      {"--kiln", "--kiln=K, K a kiln number from 0 to 9", into(applyKiln)},
      {"--runs", "--runs=FROM-TO or --runs=RUN, each a run number from 0 to 999, FROM not above TO", into(applyRuns)},
      {"--last", "--last=N, N a whole number of runs from 1 up", into(applyLast)},
      {"--wet-limit", "--wet-limit=PERCENT, PERCENT a whole number from 9 to 24", into(applyWetLimit)},
      {"--dry-limit", "--dry-limit=PERCENT, PERCENT a whole number from 1 to 23, below the wet limit",
       into(applyDryLimit)},
      {"--csv", "--csv=FILE, FILE the name of the file to write", into(applyCsv)},
      {"--csv-separator", "--csv-separator=C, C one tab or punctuation character other than '\"' and '.', such as ';'",
       into(applyCsvSeparator)},
      {"--html", "--html=FILE, FILE the name of the file to write", into(applyHtml)},
      {"--verify", "", [&](std::string_view) { return commandLine.verify = true; }},
      {"--packages", "", [&](std::string_view) { return commandLine.packages = true; }},
      {"--wet-packages", "", [&](std::string_view) { return commandLine.packages = commandLine.wetPackagesOnly = true; }},
  };
  ParsedArguments parsed = parseArguments(arguments, options, wording);
  // Refused whatever the order of the two limits, as any refused value is.
  if (parsed.request != ProgramRequest::refused && commandLine.dryLimit &&
      *commandLine.dryLimit >= commandLine.wetLimit)
    return refused(dryLimitNotBelowWetLimit(*commandLine.dryLimit, commandLine.wetLimit));
  if (parsed.request == ProgramRequest::refused) return refused(std::move(parsed.refusal));
  commandLine.request = parsed.request;
  // --help and --version end here, before the operands are counted, so they need no merge
  // directory.
  if (parsed.request != ProgramRequest::run) return commandLine;
  if (parsed.operands.size() != 1) return refused(wrongOperandCount(parsed.operands.size()));
  commandLine.mergeDirectory = std::move(parsed.operands.front());
  return commandLine;
}

}  // namespace mcmerge
