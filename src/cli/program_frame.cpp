#include "cli/program_frame.h"

#include <cstdio>
#include <exception>
#include <string>
#include <system_error>

namespace mcmerge {
namespace {

// The banner and the version lines show one build time: this file's.
constexpr const char* buildTime = __DATE__ " " __TIME__;

void printBanner(std::string_view title, Console& console) {
  console.line(title);
  console.line(std::string("Built ") + buildTime + ".");
  console.line();
}

void printVersion(std::string_view name, Console& console) {
  std::string line(name);
  line += " " MCMERGE_VERSION " (built ";
  line += buildTime;
  line += ")";
  console.line(line);
}

// The one catch of a program: whatever ends its work early is told here, and
// kept in `endingError`.
int statusOfWork(const Program& program, Console& console, std::string& endingError) {
  try {
    return program.work(console);
  } catch (const std::exception& error) {
    endingError = error.what();
    console.urgentLine(errorLine(endingError));
    return exitError;
  }
}

// Says on standard error, the one place left, that standard output failed.
void reportBrokenOutput(const std::error_code& failure) {
  const std::string line = errorLine("write: " + failure.message() + ": standard output") + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

const char* toolVersion() { return MCMERGE_VERSION; }

int runProgramInFrame(const Program& program, ParsedArguments::Request request, std::string_view refusal,
                      StandardOutputConsole& console) {
  int status = exitComplete;
  if (request == ParsedArguments::Request::version) {
    printVersion(program.name, console);
  } else {
    if (!program.bannerTitle.empty()) printBanner(program.bannerTitle, console);
    if (request == ParsedArguments::Request::run) {
      std::string endingError;
      status = statusOfWork(program, console, endingError);
      if (program.afterWork) status = program.afterWork(status, endingError, console);
    } else {
      program.printUsage(console);
      if (request == ParsedArguments::Request::refused) {
        if (!refusal.empty()) console.line(refusal);
        status = exitUsage;
      }
    }
  }
  const std::error_code failure = console.finish();
  if (!failure) return status;
  reportBrokenOutput(failure);
  return statusWithBrokenOutput(status);
}

int statusWithBrokenOutput(int status) { return status == exitUsage ? exitUsage : exitError; }

}  // namespace mcmerge
