#pragma once

#include <string>
#include <vector>

#include "report/kiln_run_row.h"
#include "report/wet_share.h"

namespace mcmerge {

/// What the page states besides the rows; the caller finds them, so that the
/// page is the same bytes for the same input.
struct HtmlPageSettings {
  /// Boards at or above this whole percent count as wet.
  unsigned wetLimit = defaultWetLimit;
  /// What the page reports on, as shown: the merge directory's name.
  std::string subject;
  /// When the report was made, as shown.
  std::string reportTime;
};

/// One self-contained HTML page of the kiln runs in `rows` (ordered by kiln,
/// then run): per kiln the trend of the average moisture over its runs and a
/// table of its runs, each with its histogram as a bar chart; a row without a
/// summary shows its name and its problem. The page needs no script, no
/// network and no other file, prints in black and white and reads on a phone.
/// Every text from outside is escaped.
std::string htmlReportPage(const std::vector<KilnRunRow>& rows, const HtmlPageSettings& settings);

}  // namespace mcmerge
