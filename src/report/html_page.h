#pragma once

#include <string>
#include <vector>

#include "report/kiln_run_row.h"
#include "report/report_facts.h"

namespace mcmerge {

/// One self-contained HTML page of the kiln runs in `rows` (ordered by kiln,
/// then run): per kiln the trend of the average moisture over its runs and a
/// table of its runs, each with its histogram as a bar chart; a row without a
/// summary shows its name and its problem. The page needs no script, no
/// network and no other file, prints in black and white and reads on a phone.
/// Every text from outside is escaped.
std::string htmlReportPage(const std::vector<KilnRunRow>& rows, const ReportFacts& facts);

}  // namespace mcmerge
