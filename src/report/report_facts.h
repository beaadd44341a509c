#pragma once

#include <string>

#include "report/wet_share.h"

namespace mcmerge {

/// What a report states besides its rows. The caller finds them, so that a
/// report is the same bytes for the same input.
struct ReportFacts {
  /// Boards at or above this whole percent count as wet.
  unsigned wetLimit = defaultWetLimit;
  /// What the report is of, as shown: the merge directory as the operator named it.
  std::string subject;
  /// When the report was made, as shown.
  std::string reportTime;
};

}  // namespace mcmerge
