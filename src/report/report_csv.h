#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/kiln_run_row.h"

namespace mcmerge {

/// `text` as one CSV field: as it is, or between double quotes, with each
/// quote doubled, when it holds a comma, a quote or a line break.
std::string csvField(std::string_view text);

/// The rows as a CSV file for a spreadsheet (RFC 4180: CR LF after every
/// record, the header record first). Per run: kiln, run, the summary's name,
/// boards, average, standard deviation, the wet limit, the wet boards and
/// their share in percent, the 17 bins as counts, sum and sum of squares, and
/// the problem. Figures have a point as decimal mark, the summary's six
/// decimals, the share two; a row without figures leaves them empty.
std::string formatReportCsv(const std::vector<KilnRunRow>& rows, unsigned wetLimit);

}  // namespace mcmerge
