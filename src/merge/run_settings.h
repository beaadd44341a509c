#pragma once

#include <filesystem>
#include <string>

namespace mcmerge {

/// What one run works on, built by the entry and handed to the merge pass,
/// which only reads it. The directories are the entry's validated, canonical
/// ones, held as paths: their text belongs to the command line and the console.
struct RunSettings {
  std::string yearStamp;  // the first four characters of timeStamp
  std::string timeStamp;  // local start time, "%Y-%m-%d-%H-%M"
  std::filesystem::path inputDirectory;
  std::filesystem::path mergeDirectory;
  std::filesystem::path backupDirectory;  // empty: no backups
  unsigned settleSeconds = 0;  // files last written less long ago wait for the next run
  bool dryRun = false;  // decide and print as a run would, and change nothing
};

}  // namespace mcmerge
