#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <concepts>
#include <memory>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "core/calls_on_executor.h"
#include "core/executor.h"
#include "fs/temporary_file.h"

namespace mcmerge {

/// The stages of a step after it began on the caller's thread, named as one
/// type: its file made durable with its group's, then its finishing, in the
/// order the steps began. The type holds what finishing touches, the finishing
/// side of the run's state, and nothing that beginning a step touches: those
/// run at once, on different threads.
template <class Stages>
concept FinishingStages = requires(Stages& stages, typename Stages::Step& step,
                                   std::span<typename Stages::Step> steps, std::error_code error) {
  /// The step's file to make durable, or nullptr for none.
  { Stages::fileToMakeDurable(step) } -> std::same_as<fs::TemporaryFile*>;
  /// Keeps a failed flush in the step it concerns as the failure that ends the run.
  Stages::failedToMakeDurable(step, error);
  /// Whether the step is to end the run at its turn.
  { Stages::endsTheRun(std::as_const(step)) } -> std::same_as<bool>;
  /// Prepares, once for them all, what the flushed steps need to finish, once
  /// the steps before them have finished.
  stages.beforeFinishing(steps);
  /// Finishes a step once its file is durable; raises the failure that ends the run.
  stages.finish(step);
  /// Ends, once for them all, what the steps that finished left to do.
  stages.afterFinishing(steps);
};

/// Steps that each wrote a file under a temporary name and wait to make it
/// durable before they may go on. A flush to disk costs about the same for one
/// file as for many, so the group flushes all its files at once and then lets
/// its steps finish, one after the other, in the order they were added: the
/// outcome and the report are those of one step at a time. A step whose file
/// the flush fails ends the run; the steps after it are dropped undone, their
/// files removed. A step has `lines` (its held log lines).
///
/// A full group is handed to the run's executor, which flushes it and then
/// finishes its steps, while the next steps begin in the caller's thread: a
/// flush mostly waits for the disk, and finishing and beginning are mostly the
/// system's work, which two cores share. Up to two groups are handed over at a
/// time, so that one can be flushed while the one before it finishes; a group
/// starts to finish only once the one before it is done, so every step still
/// finishes before any later one; what finishing raises is raised in the
/// caller's thread at its next call, when the steps would have finished. A
/// caller whose next step depends on what the waiting steps leave behind
/// finishes them all first (finishAll).
template <FinishingStages Stages>
class StepGroup {
 public:
  using Step = typename Stages::Step;

  /// How many steps wait at most in each of the three stages (beginning,
  /// flushing, finishing): each holds its files open meanwhile.
  static constexpr std::size_t capacity = 128;
  /// How long the first step waits at most before its group is handed over:
  /// the steps' lines wait with them, and a log must never lag more than a
  /// fraction of a second behind the work.
  static constexpr std::chrono::milliseconds longestWait{100};

  StepGroup(Executor& executor, Stages& stages, std::chrono::milliseconds firstStepWaits = longestWait)
      : executor_(executor), flushes_(executor), stages_(stages), firstStepWaits_(firstStepWaits) {}

  StepGroup(const StepGroup&) = delete;
  StepGroup& operator=(const StepGroup&) = delete;

  /// The groups' work must not outlive the steps and files it works on; a
  /// failure not raised yet is dropped with the run it would have ended.
  ~StepGroup() {
    for (const HandedOver& group : handedOver_) group.done.waitIgnoringFailure();
  }

  /// Adds a begun step. Its group is handed over when it is full or has waited
  /// long enough; all waiting steps finish at once when the step reports an
  /// error (an error line is written at once, never held back) and when the
  /// step ends the run, whose failure is then raised in its turn. Raises the
  /// failure of a group handed over before.
  void add(Step step) {
    collectDone();
    if (steps_.empty()) firstAdded_ = std::chrono::steady_clock::now();
    const bool finishNow = Stages::endsTheRun(step) || step.lines.holdsUrgentLine();
    steps_.push_back(std::move(step));
    if (finishNow) {
      finishAll();
    } else if (steps_.size() >= capacity || std::chrono::steady_clock::now() - firstAdded_ >= firstStepWaits_) {
      handOver();
    }
  }

  /// Waits for the groups handed over, then flushes the files of every waiting
  /// step and finishes each step in order. When a step's failure is raised,
  /// the steps after it are dropped undone with their group, their files
  /// removed.
  void finishAll() {
    while (!handedOver_.empty()) collectOldest();
    if (std::unique_ptr<Batch> batch = takeWaiting()) flushAndFinish(*batch, {});
  }

 private:
  // Steps taken from the waiting ones to be flushed and finished together.
  struct Batch {
    std::vector<Step> steps;
    std::vector<fs::TemporaryFile*> files;
    std::vector<std::size_t> stepOfFile;
  };

  // A batch handed to the executor, and the end of its work.
  struct HandedOver {
    std::unique_ptr<Batch> batch;
    Executor::Task done;
  };

  std::unique_ptr<Batch> takeWaiting() {
    if (steps_.empty()) return nullptr;
    auto batch = std::make_unique<Batch>();
    batch->steps = std::exchange(steps_, {});
    for (std::size_t index = 0; index < batch->steps.size(); ++index) {
      if (fs::TemporaryFile* file = Stages::fileToMakeDurable(batch->steps[index])) {
        batch->files.push_back(file);
        batch->stepOfFile.push_back(index);
      }
    }
    return batch;
  }

  // Flushes the files of `batch`; then, once the batch before it is done
  // (whose failure is raised here as well, so that none of these steps
  // finishes after it), finishes the steps in order: those up to the one whose
  // file the flush failed, if any, which then raises.
  void flushAndFinish(Batch& batch, const Executor::Task& before) {
    std::size_t finishing = batch.steps.size();
    std::size_t failed = 0;
    if (!batch.files.empty()) {
      if (const std::error_code error = fs::finishTogether(batch.files, failed, flushes_)) {
        finishing = batch.stepOfFile[failed] + 1;
        Stages::failedToMakeDurable(batch.steps[finishing - 1], error);
      }
    }
    before.wait();
    stages_.beforeFinishing(std::span<Step>(batch.steps.data(), finishing));
    std::size_t finished = 0;
    try {
      for (; finished < finishing; ++finished) stages_.finish(batch.steps[finished]);
    } catch (...) {
      // The steps before the one that raised are done and owed their end;
      // should that fail too, the first failure is the one to report.
      try {
        stages_.afterFinishing(std::span<Step>(batch.steps.data(), finished));
      } catch (...) {
      }
      throw;
    }
    stages_.afterFinishing(std::span<Step>(batch.steps.data(), finishing));
  }

  // Hands the waiting steps to the executor, once at most one group handed
  // over before is still at work. Where the executor does the work at once
  // (no thread to spare), a failure is raised here, before the next step begins.
  void handOver() {
    while (handedOver_.size() >= 2) collectOldest();
    std::unique_ptr<Batch> batch = takeWaiting();
    Batch* const working = batch.get();
    const Executor::Task before = handedOver_.empty() ? Executor::Task() : handedOver_.back().done;
    Executor::Task done = executor_.run([this, working, before] { flushAndFinish(*working, before); });
    handedOver_.push_back({std::move(batch), std::move(done)});
    collectDone();
  }

  // Raises the failure of every group at the front whose work is done.
  void collectDone() {
    while (!handedOver_.empty() && handedOver_.front().done.done()) collectOldest();
  }

  // Waits for the oldest group handed over and raises its failure; its steps
  // left undone are then dropped, their files removed.
  void collectOldest() {
    const HandedOver oldest = std::move(handedOver_.front());
    handedOver_.pop_front();
    oldest.done.wait();
  }

  Executor& executor_;
  // Where each file is flushed on its own, a group's flushes are in flight
  // together, through the same executor.
  CallsOnExecutor flushes_;
  Stages& stages_;
  const std::chrono::milliseconds firstStepWaits_;
  std::vector<Step> steps_;
  std::chrono::steady_clock::time_point firstAdded_;
  std::deque<HandedOver> handedOver_;
};

}  // namespace mcmerge
