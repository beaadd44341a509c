#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data/kiln_run_id.h"

namespace mcmerge {

/// Whether `name` is a data file name: one digit (the kiln), an underscore, three
/// digits (the run), three digits (the package) and ".mc", nothing before or
/// after, ASCII digits only, the extension in lower case.
bool isDataFileName(std::string_view name);

/// The numbers a data file name states.
struct DataFileNumbers {
  std::uint64_t kiln = 0;
  std::uint64_t run = 0;
  std::uint64_t package = 0;
};

/// The numbers of a name that isDataFileName accepted, read without building a
/// path, for listings that judge many names and keep few.
DataFileNumbers numbersOfDataFileName(std::string_view name);

/// The identity of a data file as its name states it. Package 0 marks the
/// summary file of a kiln run.
class McFileId {
 public:
  std::uint64_t kiln = 0;
  std::uint64_t run = 0;
  std::uint64_t package = 0;
  /// After a parse, the path as given; after construction from numbers, the
  /// composed file name alone.
  std::filesystem::path path;

  McFileId() = default;
  /// Parses `filePath`; raises std::invalid_argument as `parse` does.
  explicit McFileId(const std::filesystem::path& filePath);
  /// Composes the file name of these numbers (K_RRRPPP.mc, wider when a number
  /// needs more digits).
  McFileId(std::uint64_t kilnNumber, std::uint64_t runNumber, std::uint64_t packageNumber);

  /// The identity `filePath` states, or nothing when its last component is not
  /// a data file name: the ordinary answer for other files, not a failure.
  static std::optional<McFileId> fromPath(const std::filesystem::path& filePath);

  /// Re-initialises from the last component of `filePath`. A name that is not a
  /// data file name raises std::invalid_argument "<name> is not a valid .mc file",
  /// leaving `path` set and the numbers 0.
  void parse(const std::filesystem::path& filePath);

  /// The identity of this file's kiln run summary: package 0, `path` its name alone.
  McFileId summaryId() const;
  KilnRunId kilnRun() const { return {kiln, run}; }
  bool isSummary() const { return package == 0; }
  /// "kiln=K, run=R, pkg=P".
  std::string describe() const;

  /// Orders by file name alone, character code by character code, so the summary
  /// names of the registry sort by kiln, then run.
  bool operator<(const McFileId& other) const;
};

}  // namespace mcmerge
