#include "merge/merge_pass.h"

#include <set>
#include <string>

#include "cli/console.h"
#include "cli/run_counters.h"
#include "cli/run_settings.h"
#include "data/merge_directory_index.h"
#include "data/summary_rebuild.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "merge/merge_input_file.h"
#include "merge/pending_summaries.h"
#include "merge/summary_registry.h"

namespace mcmerge {
namespace {

using fs::Path;

// The accepted input files, in path order, which is the order they are removed in.
using ProcessedInputSet = std::set<Path>;

// Summaries that an earlier run left stale, by ending before it rebuilt them,
// or that an operator added to the list by hand; a line of the list that names
// none is reported, as whoever wrote it expects a rebuild.
void scheduleLeftPending(const Path& mergeDirectory) {
  const std::vector<PendingListLine> leftPending = pendingSummaries().load(mergeDirectory);
  if (leftPending.empty()) return;
  // Quoted as fs::quoted quotes a path, but without making the text a path:
  // a line typed by hand need not be text a file name can hold here (bytes
  // that are not UTF-8, on Windows), and reporting it must not end the run.
  const auto quoted = [](const std::string& text) {
    std::string result = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') result += '\\';
      result += c;
    }
    return result + '"';
  };
  const std::string listPath = fs::narrow(mergeDirectory / PendingSummaries::fileName);
  printLine();
  for (const PendingListLine& line : leftPending) {
    if (!line.summary) {
      printLine("-> WARNING: ignoring line " + std::to_string(line.number) + " of " + listPath +
                ", which names no summary file: " + quoted(line.text));
      continue;
    }
    printLine("-> scheduling summary file " + fs::quoted(line.summary->path) + " left pending by an earlier run");
    summaryRegistry().insert(*line.summary);
  }
}

ProcessedInputSet mergeInputDirectory(const Path& inputDirectory) {
  ProcessedInputSet processed;
  fs::DirectoryListing listing(inputDirectory);
  while (const std::optional<Path> entry = listing.next()) {
    // Directories, broken links and entries that vanished are none of our business.
    if (fs::entryKind(*entry, "directory_entry::status") != fs::EntryKind::regularFile) continue;
    if (mergeInputFile(*entry)) processed.insert(*entry);
  }
  return processed;
}

void removeProcessedFiles(const ProcessedInputSet& processed) {
  printLine();
  printLine("-> looking for files to remove...");
  for (const Path& path : processed) {
    if (!fs::exists(path)) continue;
    printLine("-> removing " + fs::narrow(path));
    // A file left here was not moved (a summary, or data the merge directory
    // already holds), so nothing recorded its run yet; once it is gone, only the
    // list can make the next run rebuild that summary should this one end early.
    pendingSummaries().addBeforeChange(McFileId(path).summaryId());
    fs::removeFile(path);
  }
}

void rebuildScheduledSummaries(const Path& mergeDirectory) {
  printLine();
  printLine("-> looking for summary files to rebuild...");
  std::set<KilnRun> runs;
  for (const McFileId& summary : summaryRegistry()) runs.insert({summary.kiln, summary.run});
  MergeDirectoryIndex index(mergeDirectory, std::move(runs));
  for (const McFileId& entry : summaryRegistry()) {
    McFileId summary = entry;
    summary.path = mergeDirectory / entry.path;
    rebuildSummary(summary, index);
  }
  pendingSummaries().clear();
}

void printReport() {
  const RunCounters& counters = runCounters();
  const auto line = [](const char* label, std::uint64_t value) { printLine(label + std::to_string(value)); };
  printLine();
  line("Number of summary files rebuilt in merge dir ......... ", summaryRegistry().size());
  line("Number of .mc backup files created ................... ", counters.backupsCreated);
  line("Number of .mc files moved from input to merge dir .... ", counters.filesMoved);
  line("Number of .mc files with duplicate package numbers ... ", counters.duplicatePackages);
  line("Number of .mc data files processed ................... ", counters.dataFilesProcessed);
  line("Number of individual moisture board values ........... ", counters.boardValues);
  printLine();
  printLine("Done!");
  printLine();
}

}  // namespace

void runMergePass() {
  const RunSettings& settings = runSettings();
  const Path mergeDirectory = fs::fromNarrow(settings.outputDir);
  scheduleLeftPending(mergeDirectory);
  removeProcessedFiles(mergeInputDirectory(fs::fromNarrow(settings.inputDir)));
  rebuildScheduledSummaries(mergeDirectory);
  printReport();
}

}  // namespace mcmerge
