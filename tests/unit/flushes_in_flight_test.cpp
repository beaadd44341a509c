#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/calls_on_executor.h"
#include "core/executor.h"
#include "fs/native_file.h"
#include "scoped_fault_hook.h"
#include "scoped_temp_dir.h"

namespace mcmerge {
namespace {

using Path = std::filesystem::path;

// A group of new files with a byte each, every one to be flushed on its own;
// the files named in `notOpen` stay unopened, so that the system's own flush
// of them fails.
class FlushGroup {
 public:
  FlushGroup(const Path& directory, std::size_t count, const std::set<std::size_t>& notOpen = {})
      : files_(count) {
    for (std::size_t index = 0; index < count; ++index) {
      std::string name = "3_045";  // appended: GCC 12 warns falsely on a literal + a string
      name += std::to_string(100 + index);
      name += ".mc";
      paths_.push_back(directory / name);
      if (notOpen.count(index) > 0) continue;
      EXPECT_FALSE(fs::native::createNew(paths_[index], files_[index]));
      std::size_t written = 0;
      EXPECT_FALSE(fs::native::write(files_[index], paths_[index], "1", 1, written));
    }
    for (std::size_t index = 0; index < count; ++index) group_.push_back({files_[index], paths_[index]});
  }

  std::span<const fs::native::FileToFlush> group() const { return group_; }
  const Path& path(std::size_t index) const { return paths_[index]; }

 private:
  std::vector<Path> paths_;
  std::vector<fs::native::FileHandle> files_;
  std::vector<fs::native::FileToFlush> group_;
};

// Holds every call of a batch until `together` of them are inside at once, or
// a generous time has passed, and notes the most that ever were: calls issued
// one after another never meet, and the test fails after the wait instead of
// hanging.
class MeetingCalls final : public fs::CallsInFlight {
 public:
  MeetingCalls(fs::CallsInFlight& inner, std::size_t together) : inner_(inner), together_(together) {}

  void runAll(std::size_t count, const std::function<void(std::size_t index)>& call) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    inner_.runAll(count, [&](std::size_t index) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        most_ = std::max(most_, ++inside_);
        if (inside_ >= together_) met_ = true;
        changed_.notify_all();
        changed_.wait_until(lock, deadline, [&] { return met_; });
      }
      call(index);
      const std::lock_guard<std::mutex> lock(mutex_);
      --inside_;
    });
  }

  std::size_t most() const { return most_; }

 private:
  fs::CallsInFlight& inner_;
  const std::size_t together_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t inside_ = 0;
  std::size_t most_ = 0;
  bool met_ = false;
};

// A group's flushes are issued together through the run's executor, as many
// at once as it allows and no more, and every one is made.
TEST(FlushesInFlight, AGroupsFlushesAreInFlightTogetherUpToTheBound) {
  test::ScopedTempDir scratch;
  const FlushGroup files(scratch.path(), CallsOnExecutor::mostInFlight + 8);
  Executor executor(Executor::Mode::threads);
  CallsOnExecutor onExecutor(executor);
  MeetingCalls meeting(onExecutor, CallsOnExecutor::mostInFlight);
  std::size_t failed = 0;
  EXPECT_FALSE(fs::native::flushEachOnItsOwn(files.group(), failed, meeting));
  EXPECT_EQ(failed, files.group().size());
  EXPECT_EQ(meeting.most(), CallsOnExecutor::mostInFlight);
}

// Whichever flush returns first, the one reported is the first in the group's
// order that failed, by the fault seam or by the system; a file the seam
// fails is the last one asked for, as when the flushes went one by one.
TEST(FlushesInFlight, TheFirstFailingFileInTheGroupsOrderIsReported) {
  struct Case {
    const char* what;
    std::set<std::size_t> notOpen;
    std::size_t seamFails;  // past the group: none
    std::size_t reported;
    bool bySeam;
  };
  const std::vector<Case> cases{
      {"the seam fails one", {}, 7, 7, true},
      {"the system fails one before the seam's", {3}, 7, 3, false},
      {"the seam's comes before the system's", {9}, 7, 7, true},
      {"the system fails two", {5, 12}, 99, 5, false},
      {"the system fails the last", {19}, 99, 19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedTempDir scratch;
    const FlushGroup files(scratch.path(), 20, c.notOpen);
    std::vector<Path> asked;
    std::mutex askedMutex;
    const test::ScopedFaultHook hook([&](std::string_view call, const Path& path) -> std::error_code {
      if (call != "fsync") return {};
      const std::lock_guard<std::mutex> lock(askedMutex);
      asked.push_back(path);
      return c.seamFails < 20 && path == files.path(c.seamFails) ? std::make_error_code(std::errc::io_error)
                                                                 : std::error_code{};
    });
    Executor executor(Executor::Mode::threads);
    CallsOnExecutor onExecutor(executor);
    std::size_t failed = 0;
    const std::error_code error = fs::native::flushEachOnItsOwn(files.group(), failed, onExecutor);
    EXPECT_EQ(failed, c.reported);
    ASSERT_TRUE(error);
    EXPECT_EQ(error == std::errc::io_error, c.bySeam) << error.message();
    std::vector<Path> expected;
    for (std::size_t index = 0; index < std::min<std::size_t>(c.seamFails + 1, 20); ++index)
      expected.push_back(files.path(index));
    EXPECT_EQ(asked, expected);
  }
}

}  // namespace
}  // namespace mcmerge
