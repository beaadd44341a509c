#include "fs/flushes_in_flight.h"

#include <vector>

#include "fs/fault_seam.h"

namespace mcmerge::fs::native {

std::error_code flushEachInFlight(std::span<const FileToFlush> files, CallsInFlight& inFlight, std::size_t& failed,
                                  FlushWithoutAsking flush) {
  std::error_code refused;
  std::size_t asked = 0;
  for (; asked < files.size(); ++asked)
    if ((refused = injectedFault("fsync", files[asked].path))) break;
  std::vector<std::error_code> results(asked);
  inFlight.runAll(asked, [&](std::size_t index) { results[index] = flush(files[index].file); });
  // Reported in the group's order whichever flush returned first, so that a
  // run reports the same file every time.
  for (failed = 0; failed < asked; ++failed)
    if (results[failed]) return results[failed];
  return refused;
}

}  // namespace mcmerge::fs::native
