#include "cli/command_line.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/option_parser.h"
#include "data/whole_number_text.h"
#include "fs/path_text.h"

namespace mcmerge {
namespace {

// Decimal digits alone that fit: no sign, no blank, no fraction, no unit.
std::optional<unsigned> wholeSeconds(std::string_view text) {
  const std::optional<std::uint64_t> seconds = wholeNumberText(text, 0, std::numeric_limits<unsigned>::max());
  if (!seconds) return std::nullopt;
  return static_cast<unsigned>(*seconds);
}

// The option as written with "=", which is how a value given as the next
// argument is read too.
std::string cannotRead(std::string_view argument, const OptionRule& option) {
  std::string reason = "Cannot read ";
  reason += fs::quoted(argument);
  reason += ": the option is ";
  reason += option.form;
  return reason;
}

// The reasons are built in steps: GCC 12 warns wrongly (-Wrestrict) about long
// chains of + that start with a literal.
std::string unreadableValue(const OptionRule& option, std::string_view value) {
  std::string argument(option.name);
  argument += '=';
  argument += value;
  return cannotRead(argument, option);
}

std::string missingValue(const OptionRule& option) { return cannotRead(option.name, option); }

std::string unknownOption(std::string_view argument) {
  std::string reason = "Unknown option ";
  reason += fs::quoted(argument);
  reason += ": to name a directory that begins with \"-\", put \"--\" before it";
  return reason;
}

constexpr RefusalWording wording{unknownOption, unreadableValue, missingValue};

const std::string settleForm =
    "--settle=SECONDS, SECONDS a whole number from 0 to " + std::to_string(std::numeric_limits<unsigned>::max());

}  // namespace

CommandLine readCommandLine(std::span<const std::string> arguments) {
  CommandLine commandLine;
  const OptionRule options[] = {
      {"--settle", settleForm,
       [&](std::string_view value) {
         const std::optional<unsigned> seconds = wholeSeconds(value);
         if (seconds) commandLine.settleSeconds = *seconds;
         return seconds.has_value();
       }},
      {"--status-file", "--status-file=FILE, FILE the name of the file to write",
       [&](std::string_view value) {
         commandLine.statusFile = value;
         return !value.empty();
       }},
      {"--dry-run", "",
       [&](std::string_view) {
         commandLine.dryRun = true;
         return true;
       },
       "-n"},
      {"--quiet", "",
       [&](std::string_view) {
         commandLine.quiet = true;
         return true;
       },
       "-q"},
  };
  ParsedArguments parsed = parseArguments(arguments, options, wording);
  // A dry run writes nothing, and a status file a monitor would take for a run's least of all.
  if (parsed.request != ProgramRequest::refused && commandLine.dryRun && !commandLine.statusFile.empty()) {
    parsed.request = ProgramRequest::refused;
    parsed.refusal = "Cannot write a status file in a dry run: leave out --status-file with --dry-run";
  }
  // Neither too few nor too many directories: the usage text says how many.
  if (parsed.request == ProgramRequest::refused ||
      (parsed.request == ProgramRequest::run && parsed.operands.size() != 2 && parsed.operands.size() != 3)) {
    commandLine = CommandLine();
    commandLine.request = ProgramRequest::refused;
    commandLine.refusal = std::move(parsed.refusal);
    return commandLine;
  }
  commandLine.request = parsed.request;
  commandLine.directories = std::move(parsed.operands);
  return commandLine;
}

}  // namespace mcmerge
