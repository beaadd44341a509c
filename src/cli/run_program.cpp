#include "cli/run_program.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "cli/command_line.h"
#include "cli/directory_args.h"
#include "cli/local_time.h"
#include "cli/program_frame.h"
#include "cli/quiet_console.h"
#include "cli/run_report.h"
#include "cli/run_status_file.h"
#include "cli/standard_output_console.h"
#include "core/console.h"
#include "core/executor.h"
#include "fs/directory_lock.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "merge/merge_pass.h"
#include "core/planned_changes.h"
#include "merge/run_settings.h"

namespace mcmerge {
namespace {

void captureStartTime(RunSettings& settings, std::time_t startTime) {
  settings.timeStamp = localTimeText(startTime, "%Y-%m-%d-%H-%M");
  settings.yearStamp = settings.timeStamp.substr(0, 4);
}

void printUsage(const std::string& programName, const RunSettings& settings, Console& console) {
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
      "Options:",
      "",
      "\t--settle=SECONDS  leave files written less than SECONDS ago for the next run",
      "\t--status-file=FILE",
      "\t                  write how the run ended to FILE as JSON, for monitoring",
      "\t-n, --dry-run     show what a run would do, changing nothing",
      "\t-q, --quiet       print only warnings, errors, files left for the next run",
      "\t                  and, if anything was done or left, the report",
      "\t--help            show this text",
      "\t--version         show the version and when it was built",
      "\t--                end of options: all that follows are directories",
      "",
  };
  for (const std::string& line : lines) console.line(line);
}

// Two validated directories are the same when their canonical texts are, or
// when the system says they are one object under two names: a bind mount, a
// second network path or drive letter for one share. Merging a directory into
// itself would compare every file with itself and then delete it.
bool sameDirectory(const std::string& first, const std::string& second) {
  if (first == second) return true;
  // Only a dry run goes on with a directory it would create: no other name is that one.
  if (!fs::exists(fs::fromNarrow(first)) || !fs::exists(fs::fromNarrow(second))) return false;
  return fs::identityOf(fs::fromNarrow(first), "status") == fs::identityOf(fs::fromNarrow(second), "status");
}

// Whether the status file may be written where it is named: not yet known
// until the directories are, and never among the data.
enum class StatusFilePlace { unchecked, refused, allowed };

// A backup directory made for this run that got no backup (a run every quarter
// hour with TIMESTAMP in its name would leave tens of thousands a year) goes
// again, unless something else was put in it meanwhile, such as a temporary
// file kept with a warning. Failing to remove it spoils nothing: it is said,
// and the run ends as it would have.
void removeUnusedBackupDirectory(const std::string& directory, const RunSettings& settings, Console& console) {
  const std::string removing = "-> removing empty backup directory \"" + directory + "\"";
  if (settings.dryRun) {
    console.line();
    console.line(removing + std::string(notDoneMark));
    return;
  }
  try {
    if (!fs::removeEmptyDirectory(fs::fromNarrow(directory))) return;
    console.line();
    console.line(removing);
  } catch (const fs::FileSystemError& error) {
    console.line();
    console.line("-> WARNING: keeping empty backup directory: " + std::string(error.what()));
  }
}

// Whether a quiet run prints its report: when it merged, backed up or rebuilt
// anything, or left anything that it should have.
bool anythingToReport(const RunCounters& counters) {
  return counters.filesMoved > 0 || counters.backupsCreated > 0 || counters.summariesRebuilt > 0 ||
         counters.filesLeftByErrors > 0 || counters.summariesKeptStale > 0;
}

// `console` takes the account of the run, `reportConsole` the report: the same
// console, but for a quiet run, whose account is filtered.
int run(const CommandLine& commandLine, RunSettings& settings, DirectoryArguments& directories,
        StatusFilePlace& statusFilePlace, std::optional<RunCounters>& counters, Console& console,
        Console& reportConsole) {
  const std::vector<std::string>& typed = commandLine.directories;
  directories.input = expandPlaceholders(typed[0], settings);
  directories.merge = expandPlaceholders(typed[1], settings);
  if (typed.size() == 3) directories.backup = expandPlaceholders(typed[2], settings);
  settings.settleSeconds = commandLine.settleSeconds;
  settings.dryRun = commandLine.dryRun;
  const MayCreate mayCreate = settings.dryRun ? MayCreate::inADryRun : MayCreate::yes;

  console.line("- input directory:\t" + directories.input);
  console.line("- output directory:\t" + directories.merge);
  console.line("- backup directory:\t" + directories.backup);
  console.line();

  // A status file that could never be written is refused before any
  // directory is looked at, let alone created.
  if (!commandLine.statusFile.empty()) {
    statusFilePlace = StatusFilePlace::refused;
    refuseStatusFileWithoutDirectory(commandLine.statusFile);
    statusFilePlace = StatusFilePlace::unchecked;
  }
  validateDirectory(directories.input, MayCreate::no, console);
  validateDirectory(directories.merge, mayCreate, console);
  if (!commandLine.statusFile.empty()) {
    statusFilePlace = StatusFilePlace::refused;
    refuseStatusFileAmongData(commandLine.statusFile, directories);
    statusFilePlace = StatusFilePlace::allowed;
  }
  if (sameDirectory(directories.input, directories.merge)) {
    throw std::invalid_argument("must specify different input and output directories");
  }
  settings.inputDirectory = fs::fromNarrow(directories.input);
  settings.mergeDirectory = fs::fromNarrow(directories.merge);
  // Held until the report is out: two runs on one merge directory would rebuild
  // summaries from different sets of files, and the first to end would clear
  // the pending list the other still relies on. Taken before the backup directory
  // is made, so that a refused run leaves no empty one behind. A dry run takes
  // none: it would leave a lock file, and it changes nothing another run reads.
  // It stops where the run would, when the run's account could not take it.
  fs::DirectoryLock mergeDirectoryLock;
  if (settings.dryRun) fs::DirectoryLock::checkMayLock(settings.mergeDirectory);
  if (!settings.dryRun && !mergeDirectoryLock.tryLock(settings.mergeDirectory)) {
    console.urgentLine(errorLine("another run is merging into \"" + directories.merge + "\""));
    return exitAnotherRunMerging;
  }

  bool backupDirectoryCreated = false;
  if (!directories.backup.empty()) {
    backupDirectoryCreated = validateDirectory(directories.backup, mayCreate, console);
    if (sameDirectory(directories.backup, directories.input) || sameDirectory(directories.backup, directories.merge)) {
      throw std::invalid_argument("the backup directory must be different than the input and output directories");
    }
    settings.backupDirectory = fs::fromNarrow(directories.backup);
  }

  console.line();
  if (settings.dryRun) console.line("Dry run: nothing is changed; each change a run would make ends in \"" +
                                    std::string(notDoneMark.substr(1)) + "\"");
  console.line("Reading from \"" + directories.input + "\" and merging into \"" + directories.merge + "\"...");
  Executor executor(Executor::Mode::threads);
  counters = runMergePass(settings, console, executor, mergeDirectoryLock);
  if (backupDirectoryCreated && counters->backupsCreated == 0)
    removeUnusedBackupDirectory(directories.backup, settings, console);
  if (!commandLine.quiet || anythingToReport(*counters)) printReport(*counters, reportConsole);
  // The run went on past a file or a summary it could not handle; whoever
  // watches the exit status must still hear of it.
  return counters->filesLeftByErrors > 0 || counters->summariesKeptStale > 0 ? exitError : exitComplete;
}

// Writes the status file of a run that ended with `status`, once its place is
// known to be allowed; returns the status to end with, exitError when the
// file could not be written or its place is refused only now.
int writeStatusFile(const std::string& statusFile, RunStatus runStatus, const DirectoryArguments& directories,
                    StatusFilePlace place, Console& console) {
  try {
    // A run that ended before its directories were known checks what it can.
    if (place == StatusFilePlace::unchecked) refuseStatusFileAmongData(statusFile, directories);
    if (place == StatusFilePlace::refused) return runStatus.exitStatus;
    keepEarlierRuns(runStatus, readEarlierRuns(statusFile));
    writeRunStatusFile(statusFile, runStatusText(runStatus));
    return runStatus.exitStatus;
  } catch (const std::exception& error) {
    console.urgentLine(errorLine(error.what()));
    return exitError;
  }
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
  const std::time_t startTime = std::time(nullptr);
  const auto startClock = std::chrono::steady_clock::now();
  // Before the console's thread, the first of the run's threads.
  fs::makeRoomForOpenFiles(mostFilesOpenInAPass());
  StandardOutputConsole console;
  const std::string programName = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  const CommandLine commandLine = readCommandLine(arguments);
  RunSettings settings;
  captureStartTime(settings, startTime);
  DirectoryArguments directories;
  StatusFilePlace statusFilePlace = StatusFilePlace::unchecked;
  std::optional<RunCounters> counters;

  Program program;
  program.name = "mcmerge";
  // A quiet run has no banner either; the usage text, when asked for, keeps it.
  const bool quietRun = commandLine.quiet && commandLine.request == CommandLine::Request::run;
  program.bannerTitle = quietRun ? "" : "Veldor Moisture Meter Merge";
  program.printUsage = [&](Console& out) { printUsage(programName, settings, out); };
  program.work = [&](Console& out) {
    if (!commandLine.quiet) return run(commandLine, settings, directories, statusFilePlace, counters, out, out);
    QuietConsole quiet(out);
    return run(commandLine, settings, directories, statusFilePlace, counters, quiet, out);
  };
  if (!commandLine.statusFile.empty()) {
    // The status file states the status the program ends with, a lost log included.
    program.afterWork = [&](int status, const std::string& error, StandardOutputConsole& out) {
      RunStatus runStatus;
      runStatus.version = toolVersion();
      runStatus.started = isoLocalTime(startTime);
      runStatus.ended = isoLocalTime(std::time(nullptr));
      runStatus.duration =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startClock);
      const std::error_code outputFailure = out.finish();
      runStatus.exitStatus = outputFailure ? statusWithBrokenOutput(status) : status;
      if (!error.empty()) {
        runStatus.error = error;
      } else if (outputFailure) {
        runStatus.error = "write: " + outputFailure.message() + ": standard output";
      }
      runStatus.warnings = out.warningLines();
      runStatus.counters = std::move(counters);
      return writeStatusFile(commandLine.statusFile, std::move(runStatus), directories, statusFilePlace, out);
    };
  }
  return runProgramInFrame(program, commandLine.request, commandLine.refusal, console);
}

}  // namespace mcmerge
