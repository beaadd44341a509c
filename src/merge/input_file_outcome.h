#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "data/data_file_name.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"

namespace mcmerge {

/// An accepted file that the step left in the input directory for the removal
/// phase to delete: a summary that came in with the data, or a data file whose
/// data the merge directory already holds. The removal phase deletes it only
/// when the file under its name is still the one examined and, for data, still
/// holds the data of `sameDataAs`.
struct LeftForRemoval {
  std::filesystem::path path;
  DataFileName name;
  fs::FileIdentity identity;
  std::optional<std::filesystem::path> sameDataAs;
};

/// What became of one file of the input directory, as its step returns it.
namespace outcome {

/// Its name is no data file name: left untouched.
struct Skipped {};
/// Moved into the merge directory.
struct Moved {};
/// Its data stands in the merge directory already, so it is not moved again.
struct AlreadyMerged {
  LeftForRemoval left;
};
/// A summary sent with the data: the data rebuilds it, so it is not moved.
struct SummaryArrived {
  LeftForRemoval left;
};
/// It changed while the run handled it: left for the next run.
struct LeftChanged {};
/// Another program took it before the step could.
struct Gone {};
/// Not ready to be merged yet: left for the next run.
struct HeldBack {
  enum class Why { writtenRecently, datedAhead, datedAheadOfFileSystemClock, openForWriting, inUse };
  Why why;
  unsigned settleSeconds = 0;  // what it was held against, when last written too recently
};
/// A failure that concerns this file alone: left for the next run, which goes on.
struct LeftByError {
  std::string message;  // of the error line
  std::string detail;    // a line after it, if any
};
/// A failure of a destination, which would strike every later file too: the
/// run ends on it once the step's lines are out.
struct EndsTheRun {
  fs::FileSystemError error;
};

}  // namespace outcome

using InputFileOutcome =
    std::variant<outcome::Skipped, outcome::Moved, outcome::AlreadyMerged, outcome::SummaryArrived,
                 outcome::LeftChanged, outcome::Gone, outcome::HeldBack, outcome::LeftByError, outcome::EndsTheRun>;

/// What the removal phase is to delete for this outcome, if anything.
inline const LeftForRemoval* leftForRemoval(const InputFileOutcome& outcome) {
  if (const auto* merged = std::get_if<outcome::AlreadyMerged>(&outcome)) return &merged->left;
  if (const auto* summary = std::get_if<outcome::SummaryArrived>(&outcome)) return &summary->left;
  return nullptr;
}

}  // namespace mcmerge
