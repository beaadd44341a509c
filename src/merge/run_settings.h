#pragma once

#include <string>

namespace mcmerge {

/// What one run works on, as 8-bit texts, built by the entry and handed to the
/// merge pass, which only reads it. The directory fields start as the expanded
/// arguments and are replaced by their canonical forms once validated.
struct RunSettings {
  std::string yearStamp;  // the first four characters of timeStamp
  std::string timeStamp;  // local start time, "%Y-%m-%d-%H-%M"
  std::string inputDir;
  std::string outputDir;  // the merge directory
  std::string backupDir;  // empty: no backups
  unsigned settleSeconds = 0;  // files last written less long ago wait for the next run
  bool dryRun = false;  // decide and print as a run would, and change nothing
};

}  // namespace mcmerge
