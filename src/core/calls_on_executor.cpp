#include "core/calls_on_executor.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace mcmerge {
namespace {

// The jobs that take turns beside the caller; they use what lives on the
// caller's stack, so they are waited for however runAll ends.
struct HelpingJobs {
  std::vector<Executor::Task> tasks;
  ~HelpingJobs() {
    for (const Executor::Task& task : tasks) task.waitIgnoringFailure();
  }
};

}  // namespace

void CallsOnExecutor::runAll(std::size_t count, const std::function<void(std::size_t index)>& call) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  const auto takeTurns = [&] {
    for (std::size_t index = next++; index < count; index = next++) call(index);
  };
  HelpingJobs helping;
  const std::size_t helpers = std::min(count, mostInFlight) - 1;
  helping.tasks.reserve(helpers);
  for (std::size_t helper = 0; helper < helpers; ++helper) helping.tasks.push_back(executor_.run(takeTurns));
  takeTurns();
}

}  // namespace mcmerge
