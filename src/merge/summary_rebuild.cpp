/*
 * Recomputes the summary of one kiln run in two halves. The first reads the run's data files and
 * leaves the new line in a temporary file; the second renames that file over the old summary, and
 * counts on its having been made durable in between. SummaryRebuild carries all that passes from
 * one half to the other: held lines, file, totals line and failure.
 */
#include "merge/summary_rebuild.h"

#include <sstream>
#include <string>

#include "core/kiln_run_reading.h"
#include "data/board_statistics.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "fs/path_text.h"

namespace mcmerge {
namespace {

// The console's default float form: six significant digits, no trailing zeros.
std::string consoleFloat(float value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

SummaryRebuild beginSummaryRebuild(const DataFileName& summary, RebuildBeginning& beginning) {
  RunCounters& counters = beginning.counters;
  const PlannedChanges* plan = beginning.plan;
  SummaryRebuild rebuild(summary, beginning.mergeDirectory.directory() / summary);
  Console& console = rebuild.lines;
  console.line();
  console.line(changeLine("-> rebuilding " + summary.describe() + " (" + fs::narrow(rebuild.path) + ")", plan));
  try {
    BoardStatistics statistics;
    // True means that a data file could not be read: the totals would be incomplete, so the old
    // summary stays, and the empty totalsLine tells the second half so.
    if (beginning.reader.read(beginning.mergeDirectory.directory(),
                              beginning.mergeDirectory.filesOfRun(summary.kilnRun()), statistics, console, counters)) {
      console.line("-> keeping " + fs::narrow(rebuild.path) + " as it was; it stays pending for the next run");
      ++counters.summariesKeptStale;
      return rebuild;
    }
    const ExpectedSummary expected = expectedSummary(statistics);
    if (!plan) {
      auto file = std::make_unique<fs::TemporaryFile>();
      fs::writeUnfinished(rebuild.path, expected.line, *file);
      rebuild.file = std::move(file);
    } else {
      fs::checkMayChangeEntries(beginning.mergeDirectory.directory(), "open", {rebuild.path});
    }
    // Set last, so that a failure in the steps above leaves it empty.
    rebuild.totalsLine = "-> boards=" + std::to_string(statistics.boardCount) +
                         ", avg=" + consoleFloat(expected.average) + ", sd=" + consoleFloat(expected.standardDeviation);
  } catch (const fs::FileSystemError& error) {
    // Kept rather than raised, so that the held lines come out first.
    rebuild.endsTheRun = error;
  }
  return rebuild;
}

bool completeSummaryRebuild(SummaryRebuild& rebuild, Console& console) {
  // Released before the failure is raised; otherwise the lines explaining it would not appear.
  rebuild.lines.release(console);
  if (rebuild.endsTheRun) throw *rebuild.endsTheRun;
  if (rebuild.totalsLine.empty()) return false;
  if (rebuild.file) {
    // The summary holds either its old line or the whole new one, never a part.
    if (const std::error_code error = rebuild.file->putInPlace(fs::TemporaryFile::Replace::yes))
      throw fs::FileSystemError("rename", error, {rebuild.path});
    rebuild.file.reset();
  }
  console.line(rebuild.totalsLine);
  return true;
}

}  // namespace mcmerge
