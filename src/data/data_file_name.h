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

/// The name of a data file, no directory in it, and what it states: the kiln
/// run and the package. Package 0 names the summary file of a kiln run. A name
/// is read once, where it is met, and carried as this value: every name made
/// from it (its summary's, its raised ones) comes from its numbers, and a path
/// is made only where a directory is put before it.
class DataFileName {
 public:
  /// The data file name `name` is, or nothing when it is none: the ordinary
  /// answer for other files, not a failure.
  static std::optional<DataFileName> parse(std::string_view name);

  /// Composes K_RRRPPP.mc, wider when a number needs more digits.
  DataFileName(KilnRunId kilnRun, std::uint64_t package);

  const KilnRunId& kilnRun() const { return kilnRun_; }
  std::uint64_t kiln() const { return kilnRun_.kiln; }
  std::uint64_t run() const { return kilnRun_.run; }
  std::uint64_t package() const { return package_; }
  bool isSummary() const { return package_ == 0; }

  /// The name of this file's kiln run summary: package 0.
  DataFileName summary() const { return {kilnRun_, 0}; }
  /// This name with another package number.
  DataFileName withPackage(std::uint64_t package) const { return {kilnRun_, package}; }

  /// The name as the file system holds it, "3_045012.mc".
  const std::string& text() const { return text_; }
  /// The package number as the name writes it, "012".
  std::string packageDigits() const;
  /// "kiln=K, run=R, pkg=P".
  std::string describe() const;

  /// Orders by the name's bytes, so the summary names of a registry sort by
  /// kiln, then run.
  bool operator<(const DataFileName& other) const { return text_ < other.text_; }
  bool operator==(const DataFileName& other) const { return text_ == other.text_; }

 private:
  DataFileName(KilnRunId kilnRun, std::uint64_t package, std::string text);

  KilnRunId kilnRun_;
  std::uint64_t package_ = 0;
  std::string text_;
};

/// The file named `name` in `directory`: the one way a data file's path is made.
std::filesystem::path operator/(const std::filesystem::path& directory, const DataFileName& name);

}  // namespace mcmerge
