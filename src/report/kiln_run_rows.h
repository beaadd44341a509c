#pragma once

#include <cstddef>
#include <string>

#include "core/merge_directory_index.h"
#include "report/kiln_run_row.h"
#include "report/summary_file.h"

namespace mcmerge {

/// The file name of `kilnRun`'s summary alone, such as "3_045000.mc".
std::string summaryNameOf(const KilnRunId& kilnRun);

/// The row of `kilnRun` from what its summary file gave.
KilnRunRow rowOfSummary(const KilnRunId& kilnRun, const SummaryFileText& summary);

/// The row of a kiln run that has `dataFiles` data files and no summary.
KilnRunRow rowWithoutSummary(const KilnRunId& kilnRun, std::size_t dataFiles);

}  // namespace mcmerge
