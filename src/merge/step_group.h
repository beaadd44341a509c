#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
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
template <class Step>
class StepGroup {
 public:
  /// The step's file to flush, or nullptr for none.
  using FileOf = std::function<fs::TemporaryFile*(Step&)>;
  /// Keeps a failed flush in the step it concerns as the failure that ends the run.
  using FailureOf = std::function<void(Step&, std::error_code)>;
  /// Finishes a step once its file is durable; raises the step's `endsTheRun`.
  using Finish = std::function<void(Step&)>;
  /// Prepares, once for them all, what the steps about to finish need.
  using BeforeFinishing = std::function<void(std::span<Step>)>;

  /// How many steps wait at most: each holds its files open meanwhile.
  static constexpr std::size_t capacity = 128;
  /// How long the first step waits at most: the steps' lines wait with them,
  /// and a log must never lag more than a fraction of a second behind the work.
  static constexpr std::chrono::milliseconds longestWait{100};

  StepGroup(FileOf fileOf, FailureOf failureOf, Finish finish, BeforeFinishing beforeFinishing = {})
      : fileOf_(std::move(fileOf)),
        failureOf_(std::move(failureOf)),
        finish_(std::move(finish)),
        beforeFinishing_(std::move(beforeFinishing)) {}

  bool empty() const { return steps_.empty(); }

  /// Adds a begun step. The group finishes at once when it is full or has
  /// waited long enough, when the step reports an error (an error line is
  /// written at once, never held back), and when the step ends the run, whose
  /// failure is then raised in its turn.
  void add(Step step) {
    if (steps_.empty()) firstAdded_ = std::chrono::steady_clock::now();
    const bool finishNow = step.endsTheRun || step.lines.holdsUrgentLine();
    steps_.push_back(std::move(step));
    if (finishNow || steps_.size() >= capacity || std::chrono::steady_clock::now() - firstAdded_ >= longestWait)
      finishAll();
  }

  /// Flushes the files of the waiting steps together, then finishes each step
  /// in order. Empties the group, whatever happens.
  void finishAll() {
    std::vector<Step> steps = std::exchange(steps_, {});
    std::vector<fs::TemporaryFile*> files;
    std::vector<std::size_t> stepOfFile;
    for (std::size_t index = 0; index < steps.size(); ++index) {
      if (fs::TemporaryFile* file = fileOf_(steps[index])) {
        files.push_back(file);
        stepOfFile.push_back(index);
      }
    }
    std::size_t stepCount = steps.size();
    std::size_t failed = 0;
    if (const std::error_code error = fs::finishTogether(files, failed)) {
      stepCount = stepOfFile[failed] + 1;
      failureOf_(steps[stepOfFile[failed]], error);
    }
    if (beforeFinishing_ && stepCount > 0) beforeFinishing_(std::span<Step>(steps.data(), stepCount));
    for (std::size_t index = 0; index < stepCount; ++index) finish_(steps[index]);
  }

 private:
  FileOf fileOf_;
  FailureOf failureOf_;
  Finish finish_;
  BeforeFinishing beforeFinishing_;
  std::vector<Step> steps_;
  std::chrono::steady_clock::time_point firstAdded_;
};

}  // namespace mcmerge
