// The executor every concurrent piece of a run goes through: with threads,
// with every job in the caller's thread, and with threads the system refuses.

#include "core/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace mcmerge {
namespace {

// Starts threads as the system does, counting them.
struct CountingStart {
  std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
  Executor::StartThread starter() const {
    return [count = started](std::function<void()> work) {
      ++*count;
      return std::thread(std::move(work));
    };
  }
};

// Refuses every thread, as a system at a user's limit on processes does.
std::thread refuse(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST(Executor, ThreadedJobsRunBesideTheCallerAndMayWaitForEachOther) {
  Executor executor(Executor::Mode::threads);
  std::promise<void> callerGoesOn;
  std::shared_future<void> released = callerGoesOn.get_future().share();
  std::vector<std::string> order;
  std::mutex orderMutex;
  const auto note = [&](const std::string& what) {
    const std::lock_guard<std::mutex> lock(orderMutex);
    order.push_back(what);
  };
  std::thread::id firstJobThread;
  // The first job waits for the caller, which would never come were the job
  // run in the caller's thread; the second waits for the first.
  const Executor::Task first = executor.run([&] {
    firstJobThread = std::this_thread::get_id();
    released.wait();
    note("first");
  });
  const Executor::Task second = executor.run([&] {
    first.wait();
    note("second");
  });
  note("caller");
  callerGoesOn.set_value();
  second.wait();
  EXPECT_TRUE(first.done());
  EXPECT_NE(firstJobThread, std::this_thread::get_id());
  EXPECT_EQ(order, (std::vector<std::string>{"caller", "first", "second"}));
}

TEST(Executor, AThreadThatFinishedItsJobTakesTheNext) {
  CountingStart start;
  Executor executor(Executor::Mode::threads, start.starter());
  int sum = 0;
  for (int job = 1; job <= 10; ++job) executor.run([&sum, job] { sum += job; }).wait();
  EXPECT_EQ(sum, 55);
  EXPECT_EQ(*start.started, 1);
}

TEST(Executor, EndingWaitsForEveryJobHandedOver) {
  std::atomic<int> finished{0};
  {
    Executor executor(Executor::Mode::threads);
    for (int job = 0; job < 3; ++job)
      executor.run([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++finished;
      });
  }
  EXPECT_EQ(finished, 3);
}

// What a job raises is raised where its end is waited for, each time, never
// where it was handed over, in every mode.
struct ModeCase {
  const char* label;
  Executor::Mode mode;
  bool threadsRefused;
};

class ExecutorModes : public ::testing::TestWithParam<ModeCase> {
 protected:
  Executor make() const {
    const ModeCase& mode = GetParam();
    if (mode.threadsRefused) return Executor(mode.mode, refuse);
    return Executor(mode.mode);
  }
};

TEST_P(ExecutorModes, AFailureIsRaisedByEveryWaitForItsJob) {
  Executor executor = make();
  Executor::Task task;
  EXPECT_NO_THROW(task = executor.run([] { throw std::runtime_error("disk gone"); }));
  for (int time = 0; time < 2; ++time) {
    try {
      task.wait();
      ADD_FAILURE() << "no failure raised";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "disk gone");
    }
  }
  EXPECT_TRUE(task.done());
  EXPECT_NO_THROW(executor.run([] {}).wait());
}

INSTANTIATE_TEST_SUITE_P(Cases, ExecutorModes,
                         ::testing::Values(ModeCase{"Threads", Executor::Mode::threads, false},
                                           ModeCase{"CallersThread", Executor::Mode::callersThread, false},
                                           ModeCase{"ThreadsRefused", Executor::Mode::threads, true}),
                         [](const ::testing::TestParamInfo<ModeCase>& testCase) {
                           return std::string(testCase.param.label);
                         });

// In the caller's thread, and when the system refuses a thread, each job is
// done in the caller's thread before run() returns, in the order handed over:
// the same result as with threads, in one order every time.
TEST(Executor, InTheCallersThreadOrWithThreadsRefusedEachJobIsDoneBeforeRunReturns) {
  Executor callersThread(Executor::Mode::callersThread);
  Executor threadsRefused(Executor::Mode::threads, refuse);
  for (Executor* executor : {&callersThread, &threadsRefused}) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int job = 0; job < 3; ++job) {
      const Executor::Task task = executor->run([&, job] {
        order.push_back(job);
        threads.push_back(std::this_thread::get_id());
      });
      EXPECT_TRUE(task.done());
      EXPECT_EQ(order.size(), static_cast<std::size_t>(job + 1));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (const std::thread::id thread : threads) EXPECT_EQ(thread, std::this_thread::get_id());
  }
}

// A system that refuses a thread only now and then: the jobs it refuses run in
// the caller's thread, the others on threads, and all end alike.
TEST(Executor, AThreadRefusedAfterOthersStartedLeavesItsJobToTheCaller) {
  auto allowed = std::make_shared<std::atomic<int>>(1);
  Executor executor(Executor::Mode::threads, [allowed](std::function<void()> work) {
    if (--*allowed < 0) refuse({});
    return std::thread(std::move(work));
  });
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread::id blockedOn;
  const Executor::Task blocking = executor.run([&] {
    blockedOn = std::this_thread::get_id();
    released.wait();
  });
  // The one thread is at work: the next job is refused one and runs here.
  std::thread::id ranOn;
  const Executor::Task refused = executor.run([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_TRUE(refused.done());
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  release.set_value();
  blocking.wait();
  EXPECT_NE(blockedOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace mcmerge
