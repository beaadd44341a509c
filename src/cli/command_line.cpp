#include "cli/command_line.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "data/whole_number_text.h"
#include "fs/path_text.h"

namespace mcmerge {
namespace {

constexpr std::string_view settleOption = "--settle";
constexpr std::string_view settleWithValue = "--settle=";

// Decimal digits alone that fit: no sign, no blank, no fraction, no unit.
std::optional<unsigned> wholeSeconds(std::string_view text) {
  const std::optional<std::uint64_t> seconds = wholeNumberText(text, 0, std::numeric_limits<unsigned>::max());
  if (!seconds) return std::nullopt;
  return static_cast<unsigned>(*seconds);
}

// The reasons are built in steps: GCC 12 warns wrongly (-Wrestrict) about long
// chains of + that start with a literal.
std::string unreadableSettle(const std::string& argument) {
  std::string reason = "Cannot read ";
  reason += fs::quoted(std::string_view(argument));
  reason += ": the option is --settle=SECONDS, SECONDS a whole number from 0 to ";
  reason += std::to_string(std::numeric_limits<unsigned>::max());
  return reason;
}

std::string unknownOption(const std::string& argument) {
  std::string reason = "Unknown option ";
  reason += fs::quoted(std::string_view(argument));
  reason += ": to name a directory that begins with \"-\", put \"--\" before it";
  return reason;
}

CommandLine refused(std::string reason) {
  CommandLine commandLine;
  commandLine.request = CommandLine::Request::refused;
  commandLine.refusal = std::move(reason);
  return commandLine;
}

}  // namespace

CommandLine readCommandLine(std::span<const std::string> arguments) {
  CommandLine commandLine;
  bool helpAsked = false;
  bool versionAsked = false;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    if (optionsEnded || !argument.starts_with('-')) {
      commandLine.directories.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help") {
      helpAsked = true;
    } else if (argument == "--version") {
      versionAsked = true;
    } else if (argument == settleOption || argument.starts_with(settleWithValue)) {
      const std::optional<unsigned> seconds =
          argument == settleOption ? std::nullopt
                                   : wholeSeconds(std::string_view(argument).substr(settleWithValue.size()));
      if (!seconds) return refused(unreadableSettle(argument));
      commandLine.settleSeconds = *seconds;
    } else {
      return refused(unknownOption(argument));
    }
  }
  if (helpAsked) {
    commandLine.request = CommandLine::Request::help;
  } else if (versionAsked) {
    commandLine.request = CommandLine::Request::version;
  } else if (commandLine.directories.size() != 2 && commandLine.directories.size() != 3) {
    return refused("");
  }
  return commandLine;
}

}  // namespace mcmerge
