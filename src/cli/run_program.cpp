#include "cli/run_program.h"

#include <ctime>
#include <exception>
#include <stdexcept>
#include <string>

#include "cli/console.h"
#include "cli/directory_args.h"
#include "cli/run_settings.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "merge/merge_pass.h"

namespace mcmerge {
namespace {

void printBanner() {
  printLine("Veldor Moisture Meter Merge");
  printLine(std::string("Built ") + __DATE__ + " " + __TIME__ + ".");
  printLine();
}

void captureStartTime(RunSettings& settings) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char stamp[50];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M", &local);
  settings.timeStamp.assign(stamp, length);
  settings.yearStamp = settings.timeStamp.substr(0, 4);
}

void printUsage(const std::string& programName, const RunSettings& settings) {
  const std::string lines[] = {
      "Requires 2 or 3 parameters:",
      "",
      "\t- input directory",
      "\t- output directory",
      "\t- backup directory (optional)",
      "",
      "Examples:",
      "",
      "\t" + programName + " c:\\mx7k2\\data\\board_eastmill c:\\mx7k2\\data\\YEAR",
      "\t" + programName + " c:\\mx7k2\\data\\board_eastmill c:\\mx7k2\\data\\YEAR c:\\mx7k2\\backup\\TIMESTAMP",
      "",
      "If the word \"YEAR\" (case sensitive!) appears anywhere in a",
      "directory name, it will be replaced with the current 4-digit year.",
      "So a directory path like this one:",
      "",
      "\tC:\\mx7k2\\data\\YEAR_test\\",
      "",
      "would be interpreted as if it was:",
      "",
      "\tC:\\mx7k2\\data\\" + settings.yearStamp + "_test\\",
      "",
      "If the word \"TIMESTAMP\" (case sensitive!) appears anywhere in a",
      "directory name, it will be replaced with the current date and time",
      "(using a 24-hour clock).  So a directory path like this one:",
      "",
      "\tC:\\mx7k2\\backup\\TIMESTAMP\\",
      "",
      "would be interpreted as if it was:",
      "",
      "\tC:\\mx7k2\\backup\\" + settings.timeStamp + "\\",
      "",
  };
  for (const std::string& line : lines) printLine(line);
}

// Two validated directories are the same when their canonical texts are, or
// when the system says they are one object under two names: a bind mount, a
// second network path or drive letter for one share. Merging a directory into
// itself would compare every file with itself and then delete it.
bool sameDirectory(const std::string& first, const std::string& second) {
  return first == second || fs::identityOf(fs::fromNarrow(first), "status") ==
                                fs::identityOf(fs::fromNarrow(second), "status");
}

int run(int argc, const char* const* argv) {
  RunSettings& settings = runSettings();
  captureStartTime(settings);
  if (argc != 3 && argc != 4) {
    printUsage(argc > 0 && argv[0] != nullptr ? argv[0] : "", settings);
    return exitUsage;
  }
  settings.inputDir = expandPlaceholders(argv[1]);
  settings.outputDir = expandPlaceholders(argv[2]);
  if (argc == 4) settings.backupDir = expandPlaceholders(argv[3]);

  printLine("- input directory:\t" + settings.inputDir);
  printLine("- output directory:\t" + settings.outputDir);
  printLine("- backup directory:\t" + settings.backupDir);
  printLine();

  validateDirectory(settings.inputDir, MayCreate::no);
  validateDirectory(settings.outputDir, MayCreate::yes);
  if (sameDirectory(settings.inputDir, settings.outputDir)) {
    throw std::invalid_argument("must specify different input and output directories");
  }
  if (!settings.backupDir.empty()) {
    validateDirectory(settings.backupDir, MayCreate::yes);
    if (sameDirectory(settings.backupDir, settings.inputDir) || sameDirectory(settings.backupDir, settings.outputDir)) {
      throw std::invalid_argument("the backup directory must be different than the input and output directories");
    }
  }

  printLine();
  printLine("Reading from \"" + settings.inputDir + "\" and merging into \"" + settings.outputDir + "\"...");
  runMergePass();
  return exitComplete;
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
  printBanner();
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    printLine(std::string("Error occured: ") + error.what());
    return exitError;
  }
}

}  // namespace mcmerge
