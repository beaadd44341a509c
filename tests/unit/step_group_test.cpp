// A group of steps, driven on the executor in the caller's thread, where the
// moments a group is handed over and finished are the same every time, and
// with threads, where only the result is.

#include "merge/step_group.h"

#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/executor.h"
#include "merge/held_lines.h"

namespace mcmerge {
namespace {

struct NumberedStep {
  int number = 0;
  HeldLines lines;
  bool endsTheRun = false;
};

std::vector<int> numbersOf(std::span<NumberedStep> steps) {
  std::vector<int> numbers;
  for (const NumberedStep& step : steps) numbers.push_back(step.number);
  return numbers;
}

// Stages that note what the group did with its steps, in the order it did it.
struct Journal {
  using Step = NumberedStep;
  static fs::TemporaryFile* fileToMakeDurable(NumberedStep&) { return nullptr; }
  static void failedToMakeDurable(NumberedStep&, std::error_code) {}
  static bool endsTheRun(const NumberedStep& step) { return step.endsTheRun; }
  void beforeFinishing(std::span<NumberedStep> steps) { prepared.push_back(numbersOf(steps)); }
  void finish(NumberedStep& step) {
    if (step.endsTheRun || step.number == failsToFinish) throw std::runtime_error("merge directory gone");
    finished.push_back(step.number);
  }
  void afterFinishing(std::span<NumberedStep> steps) { ended.push_back(numbersOf(steps)); }

  int failsToFinish = -1;
  std::vector<int> finished;
  std::vector<std::vector<int>> prepared;
  std::vector<std::vector<int>> ended;
};

// A group whose first step would wait far longer than any test runs, so that
// only a full group or finishAll hands steps over.
StepGroup<Journal> groupFor(Executor& executor, Journal& journal) {
  return StepGroup<Journal>(executor, journal, std::chrono::hours(1));
}

NumberedStep step(int number) {
  NumberedStep made;
  made.number = number;
  return made;
}

std::vector<int> upTo(int count) {
  std::vector<int> numbers;
  for (int number = 0; number < count; ++number) numbers.push_back(number);
  return numbers;
}

constexpr int capacity = static_cast<int>(StepGroup<Journal>::capacity);

// In the caller's thread a group is handed over, and so finished, the moment
// it is full; the rest wait for finishAll.
TEST(StepGroup, AFullGroupFinishesWhenHandedOverAndTheRestAtFinishAll) {
  Executor executor(Executor::Mode::callersThread);
  Journal journal;
  StepGroup<Journal> group = groupFor(executor, journal);
  for (int number = 0; number < capacity - 1; ++number) group.add(step(number));
  EXPECT_TRUE(journal.finished.empty());
  group.add(step(capacity - 1));
  EXPECT_EQ(journal.finished, upTo(capacity));
  for (int number = capacity; number < capacity + 5; ++number) group.add(step(number));
  EXPECT_EQ(journal.finished.size(), static_cast<std::size_t>(capacity));
  group.finishAll();
  EXPECT_EQ(journal.finished, upTo(capacity + 5));
  ASSERT_EQ(journal.prepared.size(), 2u);
  EXPECT_EQ(journal.prepared[1], (std::vector<int>{capacity, capacity + 1, capacity + 2, capacity + 3, capacity + 4}));
  EXPECT_EQ(journal.ended, journal.prepared);
}

// A step with an error line finishes with every step before it at once: an
// error is never held back.
TEST(StepGroup, AStepWithAnUrgentLineFinishesEveryWaitingStepAtOnce) {
  Executor executor(Executor::Mode::callersThread);
  Journal journal;
  StepGroup<Journal> group = groupFor(executor, journal);
  group.add(step(0));
  group.add(step(1));
  NumberedStep failing = step(2);
  failing.lines.urgentLine("Error occured: read: Input/output error");
  group.add(std::move(failing));
  EXPECT_EQ(journal.finished, upTo(3));
}

// A step that ends the run finishes the waiting steps at once and raises in
// its turn; the steps before it are finished and ended.
TEST(StepGroup, AStepThatEndsTheRunRaisesAtOnceAfterTheStepsBeforeIt) {
  Executor executor(Executor::Mode::callersThread);
  Journal journal;
  StepGroup<Journal> group = groupFor(executor, journal);
  for (int number = 0; number < 3; ++number) group.add(step(number));
  NumberedStep ending = step(3);
  ending.endsTheRun = true;
  EXPECT_THROW(group.add(std::move(ending)), std::runtime_error);
  EXPECT_EQ(journal.finished, upTo(3));
  EXPECT_EQ(journal.ended, (std::vector<std::vector<int>>{upTo(3)}));
}

// A step whose finishing raises in a group handed over: the failure is raised
// in the caller before the next step begins, and the steps after it in its
// group never finish.
TEST(StepGroup, AFailureWhileAGroupFinishesDropsTheStepsAfterIt) {
  Executor executor(Executor::Mode::callersThread);
  Journal journal;
  journal.failsToFinish = 3;
  StepGroup<Journal> group = groupFor(executor, journal);
  for (int number = 0; number < capacity - 1; ++number) group.add(step(number));
  EXPECT_THROW(group.add(step(capacity - 1)), std::runtime_error);
  EXPECT_EQ(journal.finished, upTo(3));
  EXPECT_EQ(journal.ended, (std::vector<std::vector<int>>{upTo(3)}));
}

// With threads, groups flush and finish beside the caller, and the steps
// still finish one after the other in the order they were added.
TEST(StepGroup, OnThreadsStepsFinishInTheOrderTheyWereAdded) {
  Executor executor(Executor::Mode::threads);
  Journal journal;
  {
    StepGroup<Journal> group = groupFor(executor, journal);
    for (int number = 0; number < 3 * capacity + 7; ++number) group.add(step(number));
    group.finishAll();
  }
  EXPECT_EQ(journal.finished, upTo(3 * capacity + 7));
  std::vector<int> prepared;
  for (const std::vector<int>& batch : journal.prepared) prepared.insert(prepared.end(), batch.begin(), batch.end());
  EXPECT_EQ(prepared, upTo(3 * capacity + 7));
}

// With threads, a failure while a group finishes beside the caller is raised
// in the caller, at a later add or at finishAll, and no step after it finishes.
TEST(StepGroup, OnThreadsAFailureReachesTheCallerAndNoLaterStepFinishes) {
  Executor executor(Executor::Mode::threads);
  Journal journal;
  journal.failsToFinish = capacity + 10;
  {
    StepGroup<Journal> group = groupFor(executor, journal);
    EXPECT_THROW(
        {
          for (int number = 0; number < 3 * capacity + 7; ++number) group.add(step(number));
          group.finishAll();
        },
        std::runtime_error);
  }
  EXPECT_EQ(journal.finished, upTo(capacity + 10));
}

}  // namespace
}  // namespace mcmerge
