/*
 * A mutex-guarded slot, job_, passes work from the owner to one long-lived thread: filled means
 * waiting or running, empty means done. start() fills it, serve() runs and empties it, and wait()
 * sleeps until then.
 */
#include "core/helper_thread.h"

#include <system_error>
#include <utility>

namespace mcmerge {

HelperThread::HelperThread() {
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    // The system refuses another thread (a user's limit on processes, say):
    // the jobs then run in the owner's thread, slower but the same.
  }
}

HelperThread::~HelperThread() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void HelperThread::start(std::function<void()> job) {
  if (!thread_.joinable()) {
    failure_ = nullptr;
    try {
      job();
    } catch (...) {
      // Kept for wait(), so a failure surfaces at the same call with or without the thread.
      failure_ = std::current_exception();
    }
    return;
  }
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
  // The exchange empties failure_, so a second wait() does not raise it again.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void HelperThread::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || job_; });
    if (!job_) return;
    // The job runs unlocked; job_ stays set meanwhile, so wait() and the destructor keep sleeping.
    lock.unlock();
    std::exception_ptr failure;
    try {
      job_();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    job_ = nullptr;
    failure_ = failure;
    changed_.notify_all();
  }
}

}  // namespace mcmerge
