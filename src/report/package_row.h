#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/summary_record.h"

namespace mcmerge {

/// One data file of a kiln run, a package of boards, with the figures its
/// board values give as mcmerge reads them.
struct PackageRow {
  std::uint64_t package = 0;
  /// The file's name alone, such as "3_045012.mc".
  std::string fileName;
  /// The package this one's number was raised from when mcmerge found its
  /// name taken: the run holds a package 200, 400, 600 or 800 lower.
  std::optional<std::uint64_t> raisedFrom;
  /// The boards read, in the summary's form; nothing when the file cannot be
  /// read at all. Sum and sum of squares are kept in single precision, as
  /// the summary's.
  std::optional<SummaryRecord> figures;
  /// Why the figures are missing or cover only part of the file; empty when
  /// the whole file was read.
  std::string problem;
  /// Whether the system failed to open or read the file: its figures, if
  /// any, are of what came before. A value that cannot be read is no such
  /// failure: mcmerge reads the file so too.
  bool systemFailure = false;
};

}  // namespace mcmerge
