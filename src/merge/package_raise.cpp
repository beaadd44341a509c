#include "merge/package_raise.h"

namespace mcmerge {
namespace {

constexpr std::uint64_t raiseStep = 200;
constexpr std::uint64_t packageNumbers = 1000;

}  // namespace

std::vector<DataFileName> raisedNameCandidates(const DataFileName& dataFile) {
  std::vector<DataFileName> candidates;
  // Five steps of 200 come back to the original number, so four are all there are.
  for (std::uint64_t raise = raiseStep; raise < packageNumbers; raise += raiseStep) {
    const std::uint64_t raised = (dataFile.package() + raise) % packageNumbers;
    if (raised == 0) continue;
    candidates.push_back(dataFile.withPackage(raised));
  }
  return candidates;
}

}  // namespace mcmerge
