/*
 * Settles the status a program ends with: the console is finished first, because its result tells
 * whether the output could be written, and a failure is then reported on stderr and overrides the
 * earned status.
 */
#include "cli/exit_status.h"

#include <cstdio>
#include <string>
#include <system_error>

namespace mcmerge {

int statusWithBrokenOutput(int status) { return status == exitUsage ? exitUsage : exitError; }

void reportBrokenOutput(const std::error_code& failure) {
  std::string line = "Error occured: write: ";
  line += failure.message();
  line += ": standard output\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

int statusWithOutputChecked(int status, StandardOutputConsole& console) {
  const std::error_code failure = console.finish();
  if (!failure) return status;
  reportBrokenOutput(failure);
  return statusWithBrokenOutput(status);
}

}  // namespace mcmerge
