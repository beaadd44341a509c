/*
 * Runs mcmerge-report from its arguments to its exit status. runReportProgram reads the command
 * line and gives the shared program frame two callbacks, the usage text and report(). report()
 * checks the directory and the files to write before it reads anything, picks the runs, builds one
 * row per run, prints the table, writes the files asked for and, with --verify, checks the
 * summaries. The selected runs, their rows and their summary texts are lists matched by position
 * until --wet-packages thins out the rows; the verification uses only the other two.
 */
#include "cli/report_program.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/local_time.h"
#include "cli/program_frame.h"
#include "cli/report_command_line.h"
#include "cli/standard_output_console.h"
#include "cli/terminal_character_set.h"
#include "core/console.h"
#include "core/kiln_run_reading.h"
#include "core/merge_directory_index.h"
#include "core/reading_counters.h"
#include "data/data_file_name.h"
#include "core/executor.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "report/kiln_run_rows.h"
#include "report/package_reading.h"
#include "report/report_file.h"
#include "report/report_table.h"
#include "report/run_selection.h"
#include "report/summary_file.h"
#include "report/summary_verification.h"
#include "report/wet_packages.h"

namespace mcmerge {
namespace {

void printUsage(Console& console) {
  // The ranges and the default wet limit are written out here as text, so a change to the limits
  // elsewhere needs one here too.
  const char* const lines[] = {
      "Usage: mcmerge-report [OPTIONS] [--] MERGE_DIR",
      "",
      "Shows the kiln runs of a merge directory, one line each, from their summary",
      "files: boards, average and standard deviation of the moisture, the share of",
      "wet boards and the moisture histogram. Writes nothing into MERGE_DIR.",
      "",
      "Options:",
      "",
      "\t--kiln=K             only kiln K (0 to 9)",
      "\t--runs=FROM-TO       only the runs FROM to TO (0 to 999); --runs=RUN for one run",
      "\t--last=N             only the last N runs of each kiln",
      "\t--wet-limit=PERCENT  boards at PERCENT moisture or above are wet (9 to 24; default 19)",
      "\t--dry-limit=PERCENT  mark runs whose average is below PERCENT as over-dried",
      "\t                     (1 to 23, below the wet limit)",
      "\t--csv=FILE           also write the table to FILE, as CSV for a spreadsheet",
      "\t--csv-separator=C    part the CSV fields with C instead of a comma; with ';'",
      "\t                     figures get a decimal comma, for European spreadsheets",
      "\t--html=FILE          also write the runs to FILE as one page with charts, for",
      "\t                     a browser or a printer; it needs no other file",
      "\t--verify             recompute each listed summary from its data files, as",
      "\t                     mcmerge would, and report every one that disagrees",
      "\t--packages           also list each run's data files (packages) under it, read",
      "\t                     as mcmerge reads them, with their figures and marks",
      "\t--wet-packages       list only the runs with a wet package, and only those",
      "\t                     packages (and any that cannot be read whole)",
      "\t--help               show this text",
      "\t--version            show the version and when it was built",
      "\t--                   end of options: what follows is the merge directory",
      "",
      "A value may also follow its option as the next argument: --csv FILE.",
      "",
  };
  for (const char* line : lines) console.line(line);
}

// A path between double quotes as it is, as mcmerge shows directories and
// the file-system errors show paths: a Windows path keeps single backslashes.
std::string inQuotes(const std::string& path) {
  std::string text = "\"";
  text += path;
  text += '"';
  return text;
}

// The merge directory as the operator named it, checked to be one; nothing is
// created: the report changes nothing.
fs::Path existingDirectory(const std::string& given) {
  const fs::Path path = fs::fromNarrow(given);
  switch (fs::entryKind(path, "status")) {
    case fs::EntryKind::missing:
      throw std::invalid_argument(inQuotes(given) + " does not exist");
    case fs::EntryKind::directory:
      return path;
    default:
      throw std::invalid_argument(inQuotes(given) + " is not a directory");
  }
}

// Tells a directory with nothing to list from a selection that fits nothing: with only runs 1 to 5
// present, --runs=8 gives the "none of the kiln runs" wording, while a directory without runs
// gives the other.
std::string noSummaries(const std::string& mergeDirectory, bool anyBeforeSelection) {
  std::string reason = anyBeforeSelection ? "none of the kiln runs in " : "no kiln run summaries in ";
  reason += inQuotes(mergeDirectory);
  if (anyBeforeSelection) reason += " is of the kilns and runs asked for";
  return reason;
}

int report(const ReportCommandLine& commandLine, CharacterSet characters, Console& console) {
  const fs::Path mergeDirectory = existingDirectory(commandLine.mergeDirectory);
  // Refused before anything is read, so that nothing at all is written.
  for (const ReportFile& file : commandLine.files) {
    if (liesInMergeDirectory(file, mergeDirectory)) {
      std::string reason = "the report writes nothing into the merge directory: ";
      reason += inQuotes(file.path);
      throw std::invalid_argument(reason);
    }
  }

  MergeDirectoryIndex mergeIndex(mergeDirectory);
  // Without --verify only runs with a summary are shown; with it, also those
  // whose data files have none.
  std::vector<KilnRunId> listed = mergeIndex.runs();
  if (!commandLine.verify) std::erase_if(listed, [&](const KilnRunId& run) { return !mergeIndex.hasSummary(run); });
  const std::vector<KilnRunId> selected = selectRuns(listed, commandLine.selection);
  // listed is looked at after the erase above, so without --verify a directory that holds data
  // files but no summary counts as having no summaries.
  if (selected.empty()) throw std::runtime_error(noSummaries(commandLine.mergeDirectory, !listed.empty()));

  std::vector<KilnRunRow> rows;
  std::vector<std::optional<SummaryFileText>> summaries;
  for (const KilnRunId& run : selected) {
    if (mergeIndex.hasSummary(run)) {
      // Number 0 of a run names its summary file. The reference points into the vector and may
      // dangle once the next run is added, so it is used only within this pass.
      const SummaryFileText& summary =
          *summaries.emplace_back(readSummaryFile(mergeDirectory / DataFileName(run, 0)));
      rows.push_back(rowOfSummary(run, summary));
    } else {
      // An empty slot keeps summaries in step with selected and rows.
      summaries.emplace_back();
      rows.push_back(rowWithoutSummary(run, mergeIndex.filesOfRun(run).size()));
    }
  }
  ReportFacts facts;
  facts.limits = {commandLine.wetLimit, commandLine.dryLimit};
  // Taken before --wet-packages drops rows, so without --verify a row that lacks its summary still
  // counts against the exit status when its run is not shown.
  const bool everyRowRead =
      std::all_of(rows.begin(), rows.end(), [](const KilnRunRow& row) { return row.summary.has_value(); });
  bool everyPackageRead = true;
  if (commandLine.packages) {
    for (std::size_t position = 0; position < selected.size(); ++position) {
      // rows[position] still belongs to selected[position] here; dropping rows before this loop
      // ends would attach packages to the wrong run.
      rows[position].packages = readPackages(mergeDirectory, mergeIndex.filesOfRun(selected[position]));
      for (const PackageRow& package : *rows[position].packages)
        if (package.systemFailure) everyPackageRead = false;
    }
    if (commandLine.wetPackagesOnly) rows = runsWithWetPackages(std::move(rows), facts.limits);
  }
  // The yard's list may well be empty: said in words rather than as a table without rows.
  if (commandLine.wetPackagesOnly && rows.empty()) {
    // Only the table is replaced: files asked for are still written, without rows, and --verify
    // still checks every selected run.
    console.line("No run asked for has a wet package, nor one that could not be read whole.");
  } else {
    for (const std::string& line : formatReportTable(rows, facts.limits, characters)) console.line(line);
  }
  // The page names the directory in full: it is read away from the shell it was made in.
  facts.subject = fs::narrow(fs::canonical(mergeDirectory));
  facts.reportTime = localTimeNow("%Y-%m-%d %H:%M");
  facts.toolVersion = std::string("mcmerge-report ") + toolVersion();
  facts.csvSeparator = commandLine.csvSeparator;
  // The files get the same rows as the table, after any thinning, and one set of facts, so they
  // agree on the time.
  for (const ReportFile& file : commandLine.files) {
    writeReportFile(file, reportFileText(file.format, rows, facts));
    console.line("-> wrote " + inQuotes(file.path));
  }
  const bool everythingRead = everyRowRead && everyPackageRead;
  if (!commandLine.verify) return everythingRead ? exitComplete : exitError;

  console.line();
  console.line("Checking every listed summary against its data files...");
  ReadingCounters counters;
  Executor executor(Executor::Mode::threads);
  KilnRunReader reader(executor);
  std::vector<Agreement> agreements;
  for (std::size_t position = 0; position < selected.size(); ++position) {
    // A null pointer tells verifySummary that the run has no summary. The vector no longer grows,
    // so the address stays valid during the call.
    const SummaryFileText* summary = summaries[position] ? &*summaries[position] : nullptr;
    const SummaryVerdict verdict = verifySummary(selected[position], summary, mergeIndex, reader, counters);
    // Runs that agree get no line of their own.
    if (verdict.agreement != Agreement::agrees) console.line(verdict.line);
    agreements.push_back(verdict.agreement);
  }
  console.line(verificationCountLine(agreements, counters));
  const bool allAgree =
      std::all_of(agreements.begin(), agreements.end(), [](Agreement agreement) { return agreement == Agreement::agrees; });
  // everyRowRead is left out here, as --verify lists runs without a summary on purpose; the
  // verdict on each run decides in its place.
  return allAgree && everyPackageRead ? exitComplete : exitError;
}

}  // namespace

int runReportProgram(int argc, const char* const* argv) {
  // Before the console's thread starts: reading the locale sets it for a moment.
  const CharacterSet characters = terminalCharacterSet();
  StandardOutputConsole console;
  // Skips the program's name. With argc 3 this takes argv[1] and argv[2]; with argc 0 the min
  // keeps the start from passing the end, and the list is empty.
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  // A refusal is not thrown here but passed on below as request and text.
  const ReportCommandLine commandLine = readReportCommandLine(arguments);
  Program program;
  program.name = "mcmerge-report";
  program.printUsage = printUsage;
  // The lambda holds references to locals, which stay alive because the frame is run before this
  // function returns.
  program.work = [&](Console& out) { return report(commandLine, characters, out); };
  return runProgramInFrame(program, commandLine.request, commandLine.refusal, console);
}

}  // namespace mcmerge
