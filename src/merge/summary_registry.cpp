/*
 * Gives every caller the same set, created on the first call.
 */
#include "merge/summary_registry.h"

namespace mcmerge {

SummaryRegistry& summaryRegistry() {
  static SummaryRegistry registry;
  return registry;
}

}  // namespace mcmerge
