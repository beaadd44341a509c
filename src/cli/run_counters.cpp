/*
 * Keeps one static set of counters, made on the first call.
 */
#include "cli/run_counters.h"

namespace mcmerge {

RunCounters& runCounters() {
  static RunCounters counters;
  return counters;
}

}  // namespace mcmerge
