#include "core/executor.h"

#include <system_error>
#include <utility>

namespace mcmerge {

struct Executor::Task::State {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr failure;
};

bool Executor::Task::done() const {
  if (!state_) return true;
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->done;
}

void Executor::Task::wait() const {
  waitIgnoringFailure();
  // Set once, before the job was seen done under the lock: read without it.
  if (state_ && state_->failure) std::rethrow_exception(state_->failure);
}

void Executor::Task::waitIgnoringFailure() const noexcept {
  if (!state_) return;
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->ended.wait(lock, [this] { return state_->done; });
}

Executor::Executor(Mode mode, StartThread startThread) : mode_(mode), startThread_(std::move(startThread)) {}

Executor::~Executor() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  jobWaiting_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::thread Executor::startSystemThread(std::function<void()> work) { return std::thread(std::move(work)); }

Executor::Task Executor::run(std::function<void()> work) {
  Job job{std::move(work), std::make_shared<Task::State>()};
  Task task(job.end);
  if (mode_ == Mode::threads) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (waiting_.size() < threadsFree_) {
      waiting_.push_back(std::move(job));
      lock.unlock();
      jobWaiting_.notify_one();
      return task;
    }
    try {
      threads_.push_back(startThread_([this] { serve(); }));
      ++threadsFree_;
      waiting_.push_back(std::move(job));
      lock.unlock();
      jobWaiting_.notify_one();
      return task;
    } catch (const std::system_error&) {
      // Refused: the job runs here, as in the caller's thread.
    }
  }
  perform(job);
  return task;
}

void Executor::perform(Job& job) { end(job, attempt(job)); }

std::exception_ptr Executor::attempt(Job& job) {
  std::exception_ptr failure;
  try {
    job.work();
  } catch (...) {
    failure = std::current_exception();
  }
  job.work = nullptr;  // what the job held goes before anyone sees it done
  return failure;
}

void Executor::end(Job& job, std::exception_ptr failure) {
  {
    const std::lock_guard<std::mutex> lock(job.end->mutex);
    job.end->done = true;
    job.end->failure = std::move(failure);
  }
  job.end->ended.notify_all();
}

void Executor::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    jobWaiting_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    --threadsFree_;
    lock.unlock();
    std::exception_ptr failure = attempt(job);
    // Free again before the job is seen done, so that a caller who waited
    // for it and hands over the next finds this thread, not a new one.
    lock.lock();
    ++threadsFree_;
    lock.unlock();
    end(job, std::move(failure));
    lock.lock();
  }
}

}  // namespace mcmerge
