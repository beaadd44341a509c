#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/option_parser.h"
#include "report/report_file.h"
#include "report/run_selection.h"
#include "report/wet_share.h"

namespace mcmerge {

/// What a command line asks of mcmerge-report, read without touching anything.
struct ReportCommandLine {
  using Request = ProgramRequest;  // run: the table of `mergeDirectory`
  Request request = Request::run;
  std::string mergeDirectory;
  RunSelection selection;
  unsigned wetLimit = defaultWetLimit;
  /// From --dry-limit: runs whose average is below it are marked over-dried.
  std::optional<unsigned> dryLimit;
  /// From --csv-separator: what parts the fields of every CSV file.
  char csvSeparator = ',';
  /// The files to write besides the table, in the order asked for.
  std::vector<ReportFile> files;
  /// From --verify: check each listed summary against its data files.
  bool verify = false;
  /// From --packages: list each run's data files under it.
  bool packages = false;
  /// From --wet-packages: list only the runs with a wet package, and only those
  /// packages (and any that cannot be read whole).
  bool wetPackagesOnly = false;
  /// Why the command line is refused, one line for the operator.
  std::string refusal;
};

/// Reads the arguments that follow the program's name. Options may stand
/// anywhere before "--"; a value option takes its value after "=" or as the
/// next argument, whatever that is. Every argument after "--" is an operand,
/// and any other argument that begins with "-" and is no option is refused,
/// as is a value out of its option's range; when an option is repeated, the
/// last one counts, but every --csv file is written. A refused argument wins
/// over everything else, --help over --version, and either over the count of
/// operands, which must be one: the merge directory.
ReportCommandLine readReportCommandLine(std::span<const std::string> arguments);

}  // namespace mcmerge
