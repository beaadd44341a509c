#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/summary_record.h"
#include "report/package_row.h"

namespace mcmerge {

/// One kiln run of the report: its summary's figures, or why they could not be
/// read. Rows are ordered by kiln, then run, as numbers.
struct KilnRunRow {
  std::uint64_t kiln = 0;
  std::uint64_t run = 0;
  /// The summary's file name alone, such as "3_045000.mc".
  std::string summaryName;
  /// Nothing when the summary cannot be read or does not parse.
  std::optional<SummaryRecord> summary;
  /// Why `summary` is nothing, in words fit for the report.
  std::string problem;
  /// The run's data files, when the report lists packages; nothing otherwise.
  std::optional<std::vector<PackageRow>> packages = std::nullopt;
};

}  // namespace mcmerge
