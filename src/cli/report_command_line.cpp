#include "cli/report_command_line.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "data/whole_number_text.h"
#include "fs/path_text.h"
#include "report/report_csv.h"
#include "report/run_marks.h"

namespace mcmerge {
namespace {

constexpr std::uint64_t highestKiln = 9;
constexpr std::uint64_t highestRun = 999;

using Apply = bool (*)(std::string_view value, ReportCommandLine& commandLine);

// An option that takes a value: its name, its form and range for the
// refusal, and what a value does to the command line (false: refused).
struct ValueOption {
  std::string_view name;
  const char* rule;
  Apply apply;
};

bool applyKiln(std::string_view value, ReportCommandLine& commandLine) {
  commandLine.selection.kiln = wholeNumberText(value, 0, highestKiln);
  return commandLine.selection.kiln.has_value();
}

bool applyRuns(std::string_view value, ReportCommandLine& commandLine) {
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
  if (limit) commandLine.wetLimit = *limit;
  return limit.has_value();
}

bool applyDryLimit(std::string_view value, ReportCommandLine& commandLine) {
  commandLine.dryLimit = parseDryLimit(value);
  return commandLine.dryLimit.has_value();
}

bool applyCsvSeparator(std::string_view value, ReportCommandLine& commandLine) {
  if (value.size() != 1 || !isCsvSeparator(value.front())) return false;
  commandLine.csvSeparator = value.front();
  return true;
}

bool applyFile(ReportFormat format, std::string_view value, ReportCommandLine& commandLine) {
  if (value.empty()) return false;
  commandLine.files.push_back({format, std::string(value)});
  return true;
}

bool applyCsv(std::string_view value, ReportCommandLine& commandLine) {
  return applyFile(ReportFormat::csv, value, commandLine);
}

bool applyHtml(std::string_view value, ReportCommandLine& commandLine) {
  return applyFile(ReportFormat::html, value, commandLine);
}

constexpr ValueOption valueOptions[] = {
    {"--kiln", "--kiln=K, K a kiln number from 0 to 9", applyKiln},
    {"--runs", "--runs=FROM-TO or --runs=RUN, each a run number from 0 to 999, FROM not above TO", applyRuns},
    {"--last", "--last=N, N a whole number of runs from 1 up", applyLast},
    {"--wet-limit", "--wet-limit=PERCENT, PERCENT a whole number from 9 to 24", applyWetLimit},
    {"--dry-limit", "--dry-limit=PERCENT, PERCENT a whole number from 1 to 23, below the wet limit", applyDryLimit},
    {"--csv", "--csv=FILE, FILE the name of the file to write", applyCsv},
    {"--csv-separator",
     "--csv-separator=C, C one tab or punctuation character other than '\"' and '.', such as ';'",
     applyCsvSeparator},
    {"--html", "--html=FILE, FILE the name of the file to write", applyHtml},
};

// The reasons are built in steps: GCC 12 warns wrongly (-Wrestrict) about long
// chains of + that start with a literal.
std::string unreadableValue(std::string_view value, const ValueOption& option) {
  std::string reason = "Cannot read the value ";
  reason += fs::quoted(value);
  reason += " of ";
  reason += option.name;
  reason += ": the option is ";
  reason += option.rule;
  return reason;
}

std::string missingValue(const ValueOption& option) {
  std::string reason = "The option ";
  reason += option.name;
  reason += " needs a value: ";
  reason += option.rule;
  return reason;
}

std::string unknownOption(const std::string& argument) {
  std::string reason = "Unknown option ";
  reason += fs::quoted(std::string_view(argument));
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

ReportCommandLine refused(std::string reason) {
  ReportCommandLine commandLine;
  commandLine.request = ReportCommandLine::Request::refused;
  commandLine.refusal = std::move(reason);
  return commandLine;
}

const ValueOption* valueOptionNamed(std::string_view name) {
  for (const ValueOption& option : valueOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace

ReportCommandLine readReportCommandLine(std::span<const std::string> arguments) {
  ReportCommandLine commandLine;
  std::vector<std::string> operands;
  bool helpAsked = false;
  bool versionAsked = false;
  bool optionsEnded = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    const std::size_t equals = argument.find('=');
    const std::string_view name = std::string_view(argument).substr(0, equals);
    if (optionsEnded || !argument.starts_with('-')) {
      operands.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help") {
      helpAsked = true;
    } else if (argument == "--version") {
      versionAsked = true;
    } else if (argument == "--verify") {
      commandLine.verify = true;
    } else if (const ValueOption* option = valueOptionNamed(name)) {
      std::string_view value;
      if (equals != std::string::npos) {
        value = std::string_view(argument).substr(equals + 1);
      } else if (index + 1 < arguments.size()) {
        value = arguments[++index];
      } else {
        return refused(missingValue(*option));
      }
      if (!option->apply(value, commandLine)) return refused(unreadableValue(value, *option));
    } else {
      return refused(unknownOption(argument));
    }
  }
  if (commandLine.dryLimit && *commandLine.dryLimit >= commandLine.wetLimit)
    return refused(dryLimitNotBelowWetLimit(*commandLine.dryLimit, commandLine.wetLimit));
  if (helpAsked) {
    commandLine.request = ReportCommandLine::Request::help;
  } else if (versionAsked) {
    commandLine.request = ReportCommandLine::Request::version;
  } else if (operands.size() != 1) {
    return refused(wrongOperandCount(operands.size()));
  } else {
    commandLine.mergeDirectory = operands.front();
  }
  return commandLine;
}

}  // namespace mcmerge
