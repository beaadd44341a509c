#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mcmerge {

/// The one place where a run's work runs beside the caller: every job that may
/// overlap another goes through an executor, which the entry makes and hands
/// down. Threaded, it gives each job an idle thread of its own, or starts one:
/// a job may wait for one started before it, so no job ever waits for a thread.
/// A thread that finished its job waits for the next, as starting one costs
/// more than many a short job saves. Should the system refuse a thread (a
/// user's limit on processes, say), the job runs in the caller's thread before
/// `run` returns, slower but with the same result; the executor in the caller's
/// thread does that for every job, so that a test sees one order every time.
class Executor {
 public:
  enum class Mode { threads, callersThread };
  /// Starts a thread that runs `work`; raises std::system_error when refused.
  using StartThread = std::function<std::thread(std::function<void()> work)>;

  /// The end of one job, for whoever must see it done before going on.
  class Task {
   public:
    /// No job: done, with nothing to raise.
    Task() = default;
    /// Whether the job is done, without waiting.
    bool done() const;
    /// Waits until the job is done and raises what it raised, each time.
    void wait() const;
    /// Waits until the job is done, for an owner that ends before it would
    /// look at the job's result.
    void waitIgnoringFailure() const noexcept;

   private:
    friend class Executor;
    struct State;
    explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  explicit Executor(Mode mode, StartThread startThread = startSystemThread);
  /// Waits for every job handed over and ends the threads.
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  /// Runs `job` beside the caller, or in its thread (see above). What `job`
  /// touches must outlive the task's end; what it raises is raised by wait().
  Task run(std::function<void()> job);

  static std::thread startSystemThread(std::function<void()> work);

 private:
  struct Job {
    std::function<void()> work;
    std::shared_ptr<Task::State> end;
  };
  static void perform(Job& job);
  static std::exception_ptr attempt(Job& job);
  static void end(Job& job, std::exception_ptr failure);
  void serve();

  const Mode mode_;
  const StartThread startThread_;
  std::mutex mutex_;
  std::condition_variable jobWaiting_;
  std::deque<Job> waiting_;
  std::size_t threadsFree_ = 0;  // idle, or started and not at a job yet
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mcmerge
