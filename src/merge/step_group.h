#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "fs/temporary_file.h"

namespace mcmerge {

/// Steps that each wrote a file under a temporary name and wait to make it
/// durable before they may go on. A flush to disk costs about the same for one
/// file as for many, so the group flushes all its files at once and then lets
/// its steps finish, one after the other, in the order they were added: the
/// outcome and the report are those of one step at a time. A step whose file
/// the flush fails ends the run; the steps after it are dropped undone, their
/// files removed. A step has `endsTheRun` (a failure kept for its turn) and
/// `lines` (its held log lines).
///
/// The flush of a full group runs on a thread of its own while the next steps
/// begin, since a flush mostly waits for the disk; the flushed steps finish as
/// soon as a step is added after their flush is done, and always before any
/// later step finishes. A caller whose next step depends on what the waiting
/// steps leave behind finishes them all first (finishAll).
template <class Step>
class StepGroup {
 public:
  /// The step's file to flush, or nullptr for none.
  using FileOf = std::function<fs::TemporaryFile*(Step&)>;
  /// Keeps a failed flush in the step it concerns as the failure that ends the run.
  using FailureOf = std::function<void(Step&, std::error_code)>;
  /// Finishes a step once its file is durable; raises the step's `endsTheRun`.
  using Finish = std::function<void(Step&)>;
  /// Prepares, once for them all, what the flushed steps need to finish. It
  /// may run on the flush's thread while the next steps begin, so it must touch
  /// nothing that beginning a step touches; what it raises is raised when the
  /// steps would have finished.
  using BeforeFinishing = std::function<void(std::span<Step>)>;

  /// How many steps wait at most in each of the two stages: each holds its
  /// files open meanwhile.
  static constexpr std::size_t capacity = 128;
  /// How long the first step waits at most before its group is flushed: the
  /// steps' lines wait with them, and a log must never lag more than a fraction
  /// of a second behind the work.
  static constexpr std::chrono::milliseconds longestWait{100};

  StepGroup(FileOf fileOf, FailureOf failureOf, Finish finish, BeforeFinishing beforeFinishing = {})
      : fileOf_(std::move(fileOf)),
        failureOf_(std::move(failureOf)),
        finish_(std::move(finish)),
        beforeFinishing_(std::move(beforeFinishing)) {}

  StepGroup(const StepGroup&) = delete;
  StepGroup& operator=(const StepGroup&) = delete;

  /// A flush still at work must not outlive the files it flushes.
  ~StepGroup() {
    if (flushing_.valid()) flushing_.wait();
  }

  /// Adds a begun step. Its group is flushed when it is full or has waited
  /// long enough; all waiting steps finish at once when the step reports an
  /// error (an error line is written at once, never held back) and when the
  /// step ends the run, whose failure is then raised in its turn.
  void add(Step step) {
    if (flushed_ && flushIsDone()) finishFlushed();
    if (steps_.empty()) firstAdded_ = std::chrono::steady_clock::now();
    const bool finishNow = step.endsTheRun || step.lines.holdsUrgentLine();
    steps_.push_back(std::move(step));
    if (finishNow) {
      finishAll();
    } else if (steps_.size() >= capacity || std::chrono::steady_clock::now() - firstAdded_ >= longestWait) {
      startFlush(Wait::later);
    }
  }

  /// Flushes the files of every waiting step and finishes each step in order.
  /// When a step's failure is raised, the steps after it are dropped undone
  /// with the group, their files removed.
  void finishAll() {
    startFlush(Wait::now);
    finishFlushed();
  }

 private:
  // Steps handed to the flush, and how many of them may finish.
  struct Flushed {
    std::vector<Step> steps;
    std::vector<fs::TemporaryFile*> files;
    std::vector<std::size_t> stepOfFile;
    std::size_t finishing = 0;
  };

  // Flushes the files of `flushed` and prepares the steps that may then
  // finish: those up to the one whose file the flush failed, if any.
  void flushAndPrepare(Flushed& flushed) const {
    std::size_t failed = 0;
    flushed.finishing = flushed.steps.size();
    if (const std::error_code error = fs::finishTogether(flushed.files, failed)) {
      flushed.finishing = flushed.stepOfFile[failed] + 1;
      failureOf_(flushed.steps[flushed.finishing - 1], error);
    }
    if (beforeFinishing_) beforeFinishing_(std::span<Step>(flushed.steps.data(), flushed.finishing));
  }

  // Whether the caller waits for the flush at once, which then needs no thread.
  enum class Wait { now, later };

  // Hands the waiting steps to a flush of their own, once the steps flushed
  // before them have finished.
  void startFlush(Wait wait) {
    finishFlushed();
    if (steps_.empty()) return;
    auto flushed = std::make_unique<Flushed>();
    flushed->steps = std::exchange(steps_, {});
    for (std::size_t index = 0; index < flushed->steps.size(); ++index) {
      if (fs::TemporaryFile* file = fileOf_(flushed->steps[index])) {
        flushed->files.push_back(file);
        flushed->stepOfFile.push_back(index);
      }
    }
    Flushed* batch = flushed.get();
    flushed_ = std::move(flushed);
    if (batch->files.empty() || wait == Wait::now) {
      flushAndPrepare(*batch);
      return;
    }
    // The preparation goes with the flush, as it mostly waits for the disk as well.
    flushing_ = std::async(std::launch::async, [this, batch] { flushAndPrepare(*batch); });
  }

  // Whether the flushed steps may finish without waiting: a group with nothing
  // to flush was prepared at once.
  bool flushIsDone() const {
    return !flushing_.valid() || flushing_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  // Waits for the flush at work, if any, and finishes its steps in order.
  void finishFlushed() {
    if (!flushed_) return;
    if (flushing_.valid()) flushing_.get();
    std::unique_ptr<Flushed> flushed = std::move(flushed_);
    for (std::size_t index = 0; index < flushed->finishing; ++index) finish_(flushed->steps[index]);
  }

  FileOf fileOf_;
  FailureOf failureOf_;
  Finish finish_;
  BeforeFinishing beforeFinishing_;
  std::vector<Step> steps_;
  std::chrono::steady_clock::time_point firstAdded_;
  std::unique_ptr<Flushed> flushed_;
  std::future<void> flushing_;
};

}  // namespace mcmerge
