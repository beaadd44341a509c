#pragma once

#include <string>

#include "core/console.h"
#include "merge/run_settings.h"

namespace mcmerge {

/// The run's directories as text: as typed, with their placeholders expanded,
/// and each replaced by its canonical form once validated. The console shows
/// and compares them so; the merge gets them as paths.
struct DirectoryArguments {
  std::string input;
  std::string merge;
  std::string backup;  // empty: no backups
};

/// Replaces every "TIMESTAMP" and then every "YEAR" in `text` (case-sensitive,
/// also inside longer words) by the time and year stamps of `settings`.
std::string expandPlaceholders(const std::string& text, const RunSettings& settings);

enum class MayCreate {
  no,
  yes,
  /// In a dry run: a missing directory is said to be created, marked as not
  /// done, and taken for the empty directory it would be.
  inADryRun,
};

/// Makes sure `directoryField` names a directory, creating it with every missing
/// level when `mayCreate` allows, and replaces it by its canonical form. Prints
/// its progress on `console`; raises on failure, leaving the field as it was.
/// Returns whether it created the directory itself (in a dry run: would have).
bool validateDirectory(std::string& directoryField, MayCreate mayCreate, Console& console);

}  // namespace mcmerge
