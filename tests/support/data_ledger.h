#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mcmerge::test {

/// Whether `name` has the form of a data file name (K_RRRPPP.mc), summaries included.
bool looksLikeDataFileName(const std::string& name);

/// Whether `name` is the package-000 name of a kiln run.
bool looksLikeSummaryName(const std::string& name);

/// Whether `name` is one of the temporary names under which the tool writes a
/// file before putting it in place (".mcmerge-*.tmp").
bool isTemporaryName(const std::string& name);

/// The temporary files left in `directory`, by name.
std::vector<std::string> temporaryFilesIn(const std::filesystem::path& directory);

/// The names a data file may end up under in the merge directory: its own, then
/// the package raised by 200, 400, 600 and 800 (modulo 1000, never package 000).
std::vector<std::string> allowedMergeNames(const std::string& dataFileName);

/// The data files that exist before the tool runs, by content, so that a check
/// afterwards can tell a lost file from a doubled, misplaced or partial one.
/// Every content recorded must be unique, so that a copy made by the tool shows.
class DataLedger {
 public:
  /// Records a data file that arrives in the input directory or stands in the
  /// merge directory under `name` (a data file name, not a summary).
  void add(const std::string& name, const std::string& content, bool inMergeDirectory);

  /// Records every regular data file (summaries aside) of an input or merge directory.
  void addDirectory(const std::filesystem::path& directory, bool isMergeDirectory);

  /// What is wrong with `input` and `merge` as they stand, one text per fault:
  /// - a content in neither directory (lost),
  /// - a content more than once in the merge directory (doubled),
  /// - a content in the merge directory under a name it may not take,
  /// - a file under a data file name whose content was never recorded (partial
  ///   or foreign),
  /// - an input file that changed.
  /// With `inputMustBeEmptied`, a data file still in the input directory is a
  /// fault too, as it is after a complete run.
  std::vector<std::string> problems(const std::filesystem::path& input, const std::filesystem::path& merge,
                                    bool inputMustBeEmptied) const;

 private:
  struct Entry {
    std::string name;
    bool inMergeDirectory = false;
  };
  std::map<std::string, Entry> byContent_;
};

}  // namespace mcmerge::test
