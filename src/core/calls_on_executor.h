#pragma once

#include <cstddef>
#include <functional>

#include "core/executor.h"
#include "fs/calls_in_flight.h"

namespace mcmerge {

/// The file-system layer's calls in flight, run through the run's executor:
/// up to `mostInFlight` at once, the caller's thread among them, each thread
/// taking the next call not yet taken. More at once would gain little from a
/// disk and cost a thread each; where the executor runs its jobs in the
/// caller's thread, every call runs there, one after another in their order.
class CallsOnExecutor final : public fs::CallsInFlight {
 public:
  static constexpr std::size_t mostInFlight = 16;

  explicit CallsOnExecutor(Executor& executor) : executor_(executor) {}

  void runAll(std::size_t count, const std::function<void(std::size_t index)>& call) override;

 private:
  Executor& executor_;
};

}  // namespace mcmerge
