#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mcmerge {

/// One option of a program, besides --help (-h), --version and "--", which
/// every program takes alike.
struct OptionRule {
  std::string_view name;  // "--settle"
  /// For an option that takes a value, its form and range as a refusal states
  /// them ("--settle=SECONDS, SECONDS a whole number ..."); empty for an option
  /// that takes none.
  std::string_view form;
  /// What the option does to the command line being read, given its value
  /// (empty for an option without one); false refuses the value.
  std::function<bool(std::string_view value)> apply;
  /// A dash and one letter that stands for the option alone ("-n"), as -h
  /// stands for --help; empty for none. Only an option without a value has one.
  std::string_view shortName = {};
};

/// How a program words each refusal, as one line for the operator.
struct RefusalWording {
  std::string (*unknownOption)(std::string_view argument);
  std::string (*unreadableValue)(const OptionRule& option, std::string_view value);
  std::string (*missingValue)(const OptionRule& option);
};

/// What a command line asks of a program: its work, or the answer every
/// program gives alike (the usage text, the version line, a refusal).
enum class ProgramRequest { run, help, version, refused };

/// A command line read by its options, the program's own still to be judged.
struct ParsedArguments {
  using Request = ProgramRequest;
  Request request = Request::run;
  /// The arguments that are no options, in their order.
  std::vector<std::string> operands;
  /// With Request::refused, why.
  std::string refusal;
};

/// Reads the arguments that follow a program's name by one set of rules for
/// every program. Options may stand anywhere before "--"; every argument after
/// it is an operand, and so is any argument that does not begin with "-". An
/// option takes its value after "=" or as the next argument, whatever that is;
/// "=" after an option that takes no value makes it unknown. -h is --help, and
/// an option's short name is that option; short names are never joined ("-nh"). The
/// first refused argument ends the reading and wins over --help and --version
/// wherever they stand (the options applied before it then mean nothing);
/// --help wins over --version.
ParsedArguments parseArguments(std::span<const std::string> arguments, std::span<const OptionRule> options,
                               const RefusalWording& wording);

}  // namespace mcmerge
