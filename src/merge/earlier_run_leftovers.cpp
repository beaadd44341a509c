#include "merge/earlier_run_leftovers.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "fs/path_text.h"
#include "fs/temporary_file.h"
#include "merge/pending_summaries.h"

namespace mcmerge {
namespace {

using fs::Path;

// The names of the temporary files in `directory`, in name order.
std::vector<std::string> temporaryNamesIn(const Path& directory) {
  std::vector<std::string> names;
  fs::DirectoryNames listing(directory);
  while (const std::optional<std::string_view> name = listing.next()) {
    if (fs::isTemporaryFileName(*name)) names.emplace_back(*name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void removeTemporaryFiles(const Path& directory, const std::vector<std::string>& names, Console& console) {
  bool first = true;
  for (const std::string& name : names) {
    const Path path = directory / fs::fromNarrow(name);
    // Only the files the tool writes: never a directory or a link named so.
    if (fs::entryKind(path, "exists", fs::Links::refused) != fs::EntryKind::regularFile) continue;
    if (std::exchange(first, false)) console.line();
    console.line("-> removing temporary file " + fs::narrow(path) + " left by an interrupted run");
    fs::removeFile(path);
  }
}

// What stands under the pending list's name instead of a list.
std::string refusedEntry(fs::OwnFileReading::Refusal refusal) {
  using Refusal = fs::OwnFileReading::Refusal;
  switch (refusal) {
    case Refusal::symbolicLink: return "a symbolic link";
    case Refusal::directory: return "a directory";
    case Refusal::notARegularFile: return "not a regular file";
    case Refusal::tooLarge: break;
  }
  return "larger than a list of every kiln run's summary";
}

// A line someone else wrote is shown in part: its first bytes, quoted and
// escaped, and three dots after the quotes when there is more.
std::string excerpt(std::string_view text) {
  constexpr std::size_t longestExcerpt = 80;
  if (text.size() <= longestExcerpt) return fs::quoted(text);
  return fs::quoted(text.substr(0, longestExcerpt)) + "...";
}

// Summaries that an earlier run left stale, by ending before it rebuilt them,
// or that an operator added to the list by hand; a line of the list that names
// none is reported, as whoever wrote it expects a rebuild.
void scheduleLeftPending(const Path& mergeDirectory, RunState& run) {
  const std::vector<PendingListLine> leftPending = run.pending.load(mergeDirectory);
  const std::string listPath = fs::narrow(mergeDirectory / PendingSummaries::fileName);
  if (const std::optional<fs::OwnFileReading::Refusal> refusal = run.pending.refusal()) {
    run.console.line();
    run.console.line("-> WARNING: not reading " + listPath + ", which is " + refusedEntry(*refusal) +
                     ": it is left as it is, and no file is merged until it is removed");
    return;
  }
  if (leftPending.empty()) return;
  run.console.line();
  for (const PendingListLine& line : leftPending) {
    if (!line.summary) {
      run.console.line("-> WARNING: ignoring line " + std::to_string(line.number) + " of " + listPath +
                       ", which names no summary file: " + excerpt(line.text));
      continue;
    }
    run.console.line("-> scheduling summary file " + fs::quoted(line.summary->path) +
                     " left pending by an earlier run");
    run.summaries.insert(*line.summary);
  }
}

}  // namespace

EarlierRunLeftovers::EarlierRunLeftovers(RunState& run)
    : run_(run),
      mergeDirectory_(fs::fromNarrow(run.settings.outputDir)),
      backupDirectory_(fs::fromNarrow(run.settings.backupDir)) {
  // Should the system refuse a thread, the listing waits for settle() instead.
  mergeTemporaryNames_ = std::async(std::launch::async | std::launch::deferred, temporaryNamesIn, mergeDirectory_);
  if (backupDirectory_.empty()) return;
  try {
    backupTemporaryNames_ = temporaryNamesIn(backupDirectory_);
  } catch (...) {
    // No file of the input begins then: the run ends here, after what the
    // merge directory's listing found.
    backupListingFailure_ = std::current_exception();
    settle();
  }
}

void EarlierRunLeftovers::settle() {
  if (std::exchange(settled_, true)) return;
  removeTemporaryFiles(mergeDirectory_, mergeTemporaryNames_.get(), run_.console);
  if (backupListingFailure_) std::rethrow_exception(backupListingFailure_);
  removeTemporaryFiles(backupDirectory_, backupTemporaryNames_, run_.console);
  scheduleLeftPending(mergeDirectory_, run_);
}

}  // namespace mcmerge
