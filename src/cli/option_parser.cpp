/*
 * Sorts the arguments in one pass into operands, built-in options and options found in the
 * caller's rules. A matched rule's apply callback runs at once, so after a refusal the effects of
 * earlier options remain and the caller must discard them. Help and version are only noted in the
 * loop and settled after it, so that a later refusal can still win.
 */
#include "cli/option_parser.h"

#include <utility>

namespace mcmerge {
namespace {

const OptionRule* ruleNamed(std::span<const OptionRule> options, std::string_view name) {
  for (const OptionRule& option : options) {
    if (option.name == name || (!option.shortName.empty() && option.shortName == name)) return &option;
  }
  return nullptr;
}

ParsedArguments refused(std::string reason) {
  ParsedArguments parsed;
  parsed.request = ParsedArguments::Request::refused;
  parsed.refusal = std::move(reason);
  return parsed;
}

}  // namespace

ParsedArguments parseArguments(std::span<const std::string> arguments, std::span<const OptionRule> options,
                               const RefusalWording& wording) {
  ParsedArguments parsed;
  bool helpAsked = false;
  bool versionAsked = false;
  bool optionsEnded = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (optionsEnded || !argument.starts_with('-')) {
      parsed.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      helpAsked = true;
      continue;
    }
    if (argument == "--version") {
      versionAsked = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    // Without "=", equals is npos and substr takes the whole argument; "--settle=5" is looked up
    // as "--settle".
    const OptionRule* option = ruleNamed(options, std::string_view(argument).substr(0, equals));
    if (option == nullptr || (option->form.empty() && equals != std::string::npos)) {
      return refused(wording.unknownOption(argument));
    }
    std::string_view value;
    if (option->form.empty()) {
      // An option without a value is applied with none.
    } else if (equals != std::string::npos) {
      value = std::string_view(argument).substr(equals + 1);
    } else if (index + 1 < arguments.size()) {
      // Advancing index consumes the value, so the loop does not read it again as an option or
      // operand.
      value = arguments[++index];
    } else {
      return refused(wording.missingValue(*option));
    }
    // The value is a view, into arguments unless empty, so a rule that keeps it must copy it. A
    // repeated option is applied again each time, in order.
    if (!option->apply(value)) return refused(wording.unreadableValue(*option, value));
  }
  if (helpAsked) {
    parsed.request = ParsedArguments::Request::help;
  } else if (versionAsked) {
    parsed.request = ParsedArguments::Request::version;
  }
  return parsed;
}

}  // namespace mcmerge
