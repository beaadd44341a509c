#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace mcmerge {

/// A second thread that runs one job at a time for its owner, for as long as
/// the owner lives: starting a thread for each short job would cost more than
/// the job saves. When the system refuses the thread, each job runs in the
/// owner's thread as it is started.
class HelperThread {
 public:
  HelperThread();
  /// Waits for the job at work, if any, and ends the thread.
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  /// Hands `job` to the thread. The job handed over before must have been
  /// waited for.
  void start(std::function<void()> job);

  /// Waits until the job handed over is done, and raises what it raised.
  void wait();

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::thread thread_;  // none when refused; started last, once everything it uses is ready
};

}  // namespace mcmerge
