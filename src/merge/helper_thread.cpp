/*
 * Runs jobs one at a time on a single thread: start() hands one over, serve() runs it, and wait()
 * blocks until job_ is empty again, then rethrows what the job threw.
 */
#include "merge/helper_thread.h"

#include <utility>

namespace mcmerge {

HelperThread::HelperThread() : thread_([this] { serve(); }) {}

HelperThread::~HelperThread() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// No earlier job may still be running: this replaces job_, which serve() calls without holding the
// lock.
void HelperThread::start(std::function<void()> job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    failure_ = nullptr;
  }
  changed_.notify_all();
}

void HelperThread::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !job_; });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void HelperThread::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || job_; });
    if (!job_) return;
    lock.unlock();
    std::exception_ptr failure;
    try {
      job_();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    // Emptied under the same lock that stores failure_, so wait() cannot see the job done without
    // its exception.
    job_ = nullptr;
    failure_ = failure;
    changed_.notify_all();
  }
}

}  // namespace mcmerge
