#include "merge/earlier_run_leftovers.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "fs/fs_error.h"
#include "fs/path_text.h"
#include "fs/temporary_file.h"
#include "data/data_file_name.h"
#include "merge/merge_input_file.h"
#include "merge/pending_summaries.h"

namespace mcmerge {
namespace {

using fs::Path;

// The names of the temporary files in `directory`, in name order. A dry run
// finds none in a directory it would create.
std::vector<std::string> temporaryNamesIn(const Path& directory, bool dryRun) {
  std::vector<std::string> names;
  if (dryRun && !fs::exists(directory)) return names;
  fs::DirectoryNames listing(directory);
  while (const std::optional<std::string_view> name = listing.next()) {
    if (fs::isTemporaryFileName(*name)) names.emplace_back(*name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the bytes of `temporary`, a copy of data under the name `target`,
// stand under a name of `target`'s cycle in `directory` or `inputDirectory`:
// an input still there, or a copy put in place. A copy cut short by a crash
// is only the beginning of its source, so that counts too.
bool heldElsewhere(fs::InputFile& temporary, const std::vector<DataFileName>& names, const Path& directory,
                   const Path& inputDirectory, const PlannedChanges* plan) {
  for (const Path& place : {directory, inputDirectory}) {
    for (const DataFileName& name : names) {
      // In a dry run, a copy put in place before this one stands where the run would put it.
      fs::InputFile candidate(bytesOf(place / name, plan), fs::Links::refused);
      if (!candidate.openError() && fs::beginsWith(candidate, temporary)) return true;
    }
  }
  return false;
}

// Puts `temporary`, a copy that may hold the only bytes of its data, in place
// under the first free name of its cycle, as an arrival would be. False when
// every name is taken or the file changes meanwhile.
bool putInPlaceAsData(fs::InputFile& temporary, const std::vector<DataFileName>& names, const Path& directory,
                      const DataFileName& id, bool inMergeDirectory, RunState& run, const std::function<void()>& open) {
  for (const DataFileName& name : names) {
    const Path target = directory / name;
    if (fs::entryKind(target, "exists", fs::Links::refused) != fs::EntryKind::missing ||
        (run.plan && run.plan->sourceOf(target)))
      continue;
    // Data that arrives in the merge directory changes its kiln run's summary.
    if (inMergeDirectory) run.pending.addBeforeChange(id.summary());
    if (run.plan) {
      fs::checkMayChangeEntries(directory, "rename", {temporary.path(), target});
      run.plan->put(target, temporary.path());
    }
    switch (run.plan ? fs::MoveResult::moved : fs::moveWithoutReplacing(temporary, target)) {
      case fs::MoveResult::targetTaken:
        continue;
      case fs::MoveResult::sourceChanged:
      case fs::MoveResult::sourceHeldForWriting:
      case fs::MoveResult::copiedAcross:  // never within one directory
        return false;
      case fs::MoveResult::sourceGone:
        // What may have been the only copy of its data went elsewhere unseen:
        // the run does not go on as if it had settled it.
        throw fs::FileSystemError("rename", std::make_error_code(std::errc::no_such_file_or_directory),
                                  {temporary.path(), target});
      case fs::MoveResult::moved:
        break;
    }
    open();
    run.console.line(changeLine("-> putting temporary file " + fs::narrow(temporary.path()) +
                                    " left by an interrupted run in place as " + fs::narrow(target) +
                                    ": no other copy of its data is known",
                                run.plan.get()));
    if (inMergeDirectory) {
      run.console.line("-> scheduling summary file " + fs::quoted(std::string_view(id.summary().text())) +
                       " to be rebuilt once all .mc files are copied");
      run.summaries.insert(id.summary());
    }
    return true;
  }
  return false;
}

// Clears the temporary files an interrupted run left in `directory`. What a
// summary's or the pending list's temporary file held is never the only copy
// of anything: a summary is rebuilt from the data, and the list is written
// before the change it records, so the list in place names every change made.
// A copy of a data file (or of a summary sent with the data, in the backup
// directory) goes only when its bytes are known to stand elsewhere; otherwise
// it may be all that is left of them, after a power cut kept an input's
// removal and lost the rename that put its copy in place.
// Returns whether it kept any.
bool settleTemporaryFiles(const Path& directory, const std::vector<std::string>& names, bool inMergeDirectory,
                          RunState& run) {
  bool kept = false;
  bool first = true;
  const auto open = [&] {
    if (std::exchange(first, false)) run.console.line();
  };
  const Path& inputDirectory = run.settings.inputDirectory;
  for (const std::string& name : names) {
    const Path path = directory / fs::fromNarrow(name);
    // Only the files the tool writes: never a directory or a link named so.
    if (fs::entryKind(path, "exists", fs::Links::refused) != fs::EntryKind::regularFile) continue;
    const std::optional<DataFileName> id = DataFileName::parse(fs::targetNameOf(name));
    if (id && !(inMergeDirectory && id->isSummary())) {
      const std::vector<DataFileName> cycle = backupNamesOf(*id);
      fs::InputFile temporary(path, fs::Links::refused);
      if (temporary.openError() || !heldElsewhere(temporary, cycle, directory, inputDirectory, run.plan.get())) {
        if (temporary.openError() || !putInPlaceAsData(temporary, cycle, directory, *id, inMergeDirectory, run, open)) {
          open();
          run.console.line("-> WARNING: keeping temporary file " + fs::narrow(path) +
                           " left by an interrupted run: no other copy of its data is known, and it cannot be put "
                           "in place under a name of its own");
          kept = true;
        }
        continue;
      }
    }
    open();
    run.console.line(
        changeLine("-> removing temporary file " + fs::narrow(path) + " left by an interrupted run", run.plan.get()));
    if (run.plan) fs::checkMayChangeEntries(directory, "remove", {path});
    if (!run.plan) fs::removeFile(path);
  }
  return kept;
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
void scheduleLeftPending(const Path& mergeDirectory, const std::vector<PendingListLine>& leftPending,
                         RunState& run) {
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
    run.console.line("-> scheduling summary file " + fs::quoted(std::string_view(line.summary->text())) +
                     " left pending by an earlier run");
    run.summaries.insert(*line.summary);
  }
}

}  // namespace

EarlierRunLeftovers::EarlierRunLeftovers(RunState& run, Executor& executor, MergeDirectory mergeDirectory)
    : run_(run),
      mergeDirectory_(run.settings.mergeDirectory),
      backupDirectory_(run.settings.backupDirectory) {
  if (mergeDirectory == MergeDirectory::mayHoldTemporaries)
    mergeListing_ = executor.run(
        [this] { mergeTemporaryNames_ = temporaryNamesIn(mergeDirectory_, run_.settings.dryRun); });
  if (backupDirectory_.empty()) return;
  try {
    backupTemporaryNames_ = temporaryNamesIn(backupDirectory_, run.settings.dryRun);
  } catch (const fs::FileSystemError& error) {
    // No file of the input begins then: the run ends here, after what the
    // merge directory's listing found.
    backupListingFailure_ = error;
    settle();
  }
}

EarlierRunLeftovers::~EarlierRunLeftovers() { mergeListing_.waitIgnoringFailure(); }

void EarlierRunLeftovers::settle() {
  if (std::exchange(settled_, true)) return;
  mergeListing_.wait();
  const std::vector<std::string>& mergeNames = mergeTemporaryNames_;
  // A copy put in place in the merge directory adds to the list, which must
  // hold what the earlier run left on it first.
  std::vector<PendingListLine> leftPending;
  if (!mergeNames.empty()) leftPending = run_.pending.load(mergeDirectory_);
  keptMergeTemporaries_ = settleTemporaryFiles(mergeDirectory_, mergeNames, true, run_);
  if (backupListingFailure_) throw *backupListingFailure_;
  settleTemporaryFiles(backupDirectory_, backupTemporaryNames_, false, run_);
  if (mergeNames.empty()) leftPending = run_.pending.load(mergeDirectory_);
  scheduleLeftPending(mergeDirectory_, leftPending, run_);
}

}  // namespace mcmerge
