/*
 * Turns what became of one input file into console lines and counter changes, and picks out what
 * the removal phase is to delete. reportOutcome() visits the variant and takes the longer texts
 * from heldBackLine() and reportLeftChanged(). Outcomes with an empty handler print nothing here,
 * so the error in EndsTheRun is still the caller's to raise.
 */
#include "merge/input_file_outcome.h"

#include "fs/path_text.h"

namespace mcmerge {
namespace {

// Joins lambdas into one callable, so that std::visit picks a handler by the outcome's type. With
// no catch-all among them, a new alternative in the variant fails to compile until it gets a
// handler.
template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};

std::string heldBackLine(const outcome::HeldBack& held, const fs::Path& file) {
  using Why = outcome::HeldBack::Why;
  const std::string leaving = ", so leaving it in the input directory for the next run";
  // Only the reasons that rest on a file's age use settleSeconds: at 60, writtenRecently reads
  // "was last written less than 60 seconds ago".
  switch (held.why) {
    case Why::writtenRecently:
      return "-> " + fs::narrow(file) + " was last written less than " + std::to_string(held.settleSeconds) +
             " seconds ago" + leaving;
    case Why::datedAhead:
      return "-> " + fs::narrow(file) + " is dated ahead of this computer's clock and was changed less than " +
             std::to_string(held.settleSeconds) + " seconds ago" + leaving;
    case Why::openForWriting:
      return "-> " + fs::narrow(file) + " is open for writing in another program" + leaving;
    case Why::inUse:
      // Windows refuses to open, read or move a file that another program holds
      // open without sharing it: most often the meter still writing it.
      break;
  }
  return "-> " + fs::narrow(file) + " is in use by another program" + leaving;
}

}  // namespace

// The pointer leads into `outcome` itself, so it holds only while that object lives and keeps its
// alternative; null means there is nothing to delete.
const LeftForRemoval* leftForRemoval(const InputFileOutcome& outcome) {
  if (const auto* merged = std::get_if<outcome::AlreadyMerged>(&outcome)) return &merged->left;
  if (const auto* summary = std::get_if<outcome::SummaryArrived>(&outcome)) return &summary->left;
  return nullptr;
}

void reportOutcome(const InputFileOutcome& outcome, const fs::Path& file, Console& console, RunCounters& counters) {
  std::visit(Overloaded{
                 [&](const outcome::Skipped&) { console.line("-> skipping invalid file " + fs::quoted(file.filename())); },
                 [&](const outcome::LeftChanged&) { reportLeftChanged(file, console); },
                 [&](const outcome::Gone&) { console.line("-> " + fs::narrow(file) + " is gone: another program took it"); },
                 [&](const outcome::HeldBack& held) {
                   ++counters.filesHeldBack;
                   console.line(heldBackLine(held, file));
                 },
                 [&](const outcome::LeftByError& error) {
                   // When `console` is a HeldLines, this makes holdsUrgentLine() true, so the step
                   // does not wait for others.
                   console.urgentLine(errorLine(error.message));
                   if (!error.detail.empty()) console.line(error.detail);
                   console.line("-> leaving " + fs::narrow(file.filename()) + " in the input directory for the next run");
                   ++counters.filesLeftByErrors;
                   // Added together with the count above, so each file counted here also has its
                   // name listed.
                   counters.namesLeftByErrors.push_back(fs::narrow(file.filename()));
                 },
                 [](const outcome::Moved&) {},
                 [](const outcome::AlreadyMerged&) {},
                 [](const outcome::SummaryArrived&) {},
                 [](const outcome::EndsTheRun&) {},
             },
             outcome);
}

void reportLeftChanged(const fs::Path& file, Console& console) {
  console.line("-> WARNING: " + fs::narrow(file) +
               " changed during the run, so leaving it in the input directory for the next run");
}

}  // namespace mcmerge
