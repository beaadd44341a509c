#include "merge/package_raise.h"

#include <cstdio>

namespace mcmerge {
namespace {

constexpr std::size_t packageDigitsAt = 5;
constexpr unsigned raiseStep = 200;
constexpr unsigned packageNumbers = 1000;

}  // namespace

std::vector<std::string> raisedNameCandidates(const std::string& dataFileName) {
  const unsigned package = static_cast<unsigned>(std::stoul(dataFileName.substr(packageDigitsAt, 3)));
  std::vector<std::string> candidates;
  // Five steps of 200 come back to the original number, so four are all there are.
  for (unsigned raise = raiseStep; raise < packageNumbers; raise += raiseStep) {
    const unsigned raised = (package + raise) % packageNumbers;
    if (raised == 0) continue;
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03u", raised);
    std::string name = dataFileName;
    name.replace(packageDigitsAt, 3, digits);
    candidates.push_back(std::move(name));
  }
  return candidates;
}

}  // namespace mcmerge
