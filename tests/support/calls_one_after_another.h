#pragma once

#include <cstddef>
#include <functional>

#include "fs/calls_in_flight.h"

namespace mcmerge::test {

/// Runs the file-system layer's calls one after another in their order, in the
/// caller's thread: for tests whose flushes need no company.
class CallsOneAfterAnother final : public fs::CallsInFlight {
 public:
  void runAll(std::size_t count, const std::function<void(std::size_t index)>& call) override {
    for (std::size_t index = 0; index < count; ++index) call(index);
  }
};

}  // namespace mcmerge::test
