#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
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
/// files removed.
template <class Step>
class StepGroup {
 public:
  /// How many steps wait at most: each holds its files open meanwhile.
  static constexpr std::size_t capacity = 128;
  /// How long the first step waits at most: the steps' lines wait with them,
  /// and a log must never lag more than a fraction of a second behind the work.
  static constexpr std::chrono::milliseconds longestWait{100};

  bool full() const {
    return steps_.size() >= capacity ||
           (!steps_.empty() && std::chrono::steady_clock::now() - firstAdded_ >= longestWait);
  }
  void add(Step step) {
    if (steps_.empty()) firstAdded_ = std::chrono::steady_clock::now();
    steps_.push_back(std::move(step));
  }

  /// Flushes the files that `fileOf(step)` gives (nullptr: none), then calls
  /// `finish(step)` for each step in order. A failed flush is handed to
  /// `failureOf(step, error)`, which keeps it in the step it concerns as the
  /// failure that ends the run; `finish` of that step raises it. Empties the
  /// group, whatever happens.
  template <class FileOf, class FailureOf, class Finish>
  void finishAll(FileOf fileOf, FailureOf failureOf, Finish finish) {
    std::vector<Step> steps = std::exchange(steps_, {});
    std::vector<fs::TemporaryFile*> files;
    std::vector<std::size_t> stepOfFile;
    for (std::size_t index = 0; index < steps.size(); ++index) {
      if (fs::TemporaryFile* file = fileOf(steps[index])) {
        files.push_back(file);
        stepOfFile.push_back(index);
      }
    }
    std::size_t stepCount = steps.size();
    std::size_t failed = 0;
    if (const std::error_code error = fs::finishTogether(files, failed)) {
      stepCount = stepOfFile[failed] + 1;
      failureOf(steps[stepOfFile[failed]], error);
    }
    for (std::size_t index = 0; index < stepCount; ++index) finish(steps[index]);
  }

 private:
  std::vector<Step> steps_;
  std::chrono::steady_clock::time_point firstAdded_;
};

}  // namespace mcmerge
