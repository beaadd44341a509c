#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/option_parser.h"

namespace mcmerge {

/// What a command line asks of the program, read without touching anything.
struct CommandLine {
  using Request = ProgramRequest;  // run: a merge run on `directories`
  Request request = Request::run;
  /// The directory arguments in their order: input, merge and, optionally, backup.
  std::vector<std::string> directories;
  /// From --settle=SECONDS: a file last written less than this long ago is left
  /// for the next run; 0 takes every file.
  unsigned settleSeconds = 0;
  /// From --status-file=FILE: where to write the run's status for monitoring;
  /// empty for none.
  std::string statusFile;
  /// From --dry-run (-n): show what a run would do and change nothing.
  bool dryRun = false;
  /// From --quiet (-q): print only what an operator must read.
  bool quiet = false;
  /// Why the command line is refused, one line for the operator; empty when the
  /// usage text says it (a wrong number of directory arguments).
  std::string refusal;
};

/// Reads the arguments that follow the program's name by the rules every
/// program shares (option_parser.h): the directory arguments are the operands.
/// A --settle value that is not a whole number of seconds is refused, and so
/// is an empty --status-file, and --status-file with --dry-run: a dry run writes
/// nothing, and a status file a monitor would take for a real run's least of
/// all. A refused argument wins over everything else,
/// --help over --version, and either over the count of directory arguments,
/// which must be 2 or 3.
CommandLine readCommandLine(std::span<const std::string> arguments);

}  // namespace mcmerge
