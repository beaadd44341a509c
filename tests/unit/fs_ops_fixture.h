#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "file_tree.h"
#include "fs/fault_seam.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"
#include "scoped_temp_dir.h"

namespace mcmerge::fs {

/// One injected failure: the `nth` call (1 for the first) that the layer makes
/// under the name `call` answers `error` instead of reaching the system. The
/// name "flush" stands for either way a file is made durable, "fsync" of the
/// file or "syncfs" of its whole file system, whichever the system at hand uses.
struct Fault {
  std::string call;
  int nth;
  std::errc error;
};

inline void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.call << " #" << fault.nth << " fails with " << std::make_error_code(fault.error).message();
}

/// Readable names for tests run once per fault, such as "write2".
inline std::string faultName(const ::testing::TestParamInfo<Fault>& test) {
  return test.param.call + std::to_string(test.param.nth);
}

/// A scratch directory on real disk and a way to fail chosen system calls of the
/// layer. The seam is cleared after every test so no fault leaks into the next.
class FsOpsTest : public ::testing::Test {
 protected:
  void TearDown() override { setFaultHook({}); }

  const Path& scratch() const { return scratch_.path(); }

  /// Fails each listed call; every other call reaches the system. Calls are
  /// counted per name from the moment this is called.
  static void injectFaults(std::vector<Fault> faults) {
    auto seen = std::make_shared<std::map<std::string, int, std::less<>>>();
    setFaultHook([faults = std::move(faults), seen](std::string_view call, const Path&) -> std::error_code {
      const int count = ++(*seen)[std::string(call)];
      const bool flush = call == "fsync" || call == "syncfs";
      const int flushCount = flush ? ++(*seen)["flush"] : 0;
      for (const Fault& fault : faults) {
        if (fault.call == call && fault.nth == count) return std::make_error_code(fault.error);
        if (flush && fault.call == "flush" && fault.nth == flushCount) return std::make_error_code(fault.error);
      }
      return {};
    });
  }

  /// The names of the entries in `directory`, sorted, read without the layer.
  static std::set<std::string> namesIn(const Path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  /// A last-write time in the past with a sub-second part, so a copy that keeps
  /// only whole seconds shows. Windows' C library sets and reads whole seconds
  /// only, so there it is a whole second.
  static std::filesystem::file_time_type pastTime(int hoursAgo) {
    using namespace std::chrono;
    const auto wholeSecond = floor<seconds>(std::filesystem::file_time_type::clock::now() - hours(hoursAgo));
#ifdef _WIN32
    return wholeSecond;
#else
    return wholeSecond + nanoseconds(123'456'789);
#endif
  }

  /// The smallest difference between two last-write times that
  /// std::filesystem sets and reads: a nanosecond on Linux, a second on Windows.
#ifdef _WIN32
  static constexpr std::filesystem::file_time_type::duration finestTimeStep = std::chrono::seconds(1);
#else
  static constexpr std::filesystem::file_time_type::duration finestTimeStep = std::chrono::nanoseconds(1);
#endif

  /// Content larger than one copy buffer, with every byte value including NUL,
  /// so copies are checked across several reads and writes.
  static std::string multiBufferContent() {
    std::string content(100'000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
    return content;
  }

 private:
  test::ScopedTempDir scratch_;
};

/// The FileSystemError that `action` raises, or nothing when it raises none.
template <class Action>
std::optional<FileSystemError> raisedBy(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const FileSystemError& error) {
    return error;
  }
  return std::nullopt;
}

/// Expects `action` to raise `operation` with `error` naming exactly `paths`,
/// with the message the operator would read. The code is the system's own
/// (Windows answers with its own codes, which compare equal to `error`), and
/// so is the description in the message.
template <class Action>
void expectRaises(Action&& action, const std::string& operation, std::errc error, const std::vector<Path>& paths) {
  const std::optional<FileSystemError> raised = raisedBy(std::forward<Action>(action));
  ASSERT_TRUE(raised.has_value()) << "expected a FileSystemError for " << operation;
  EXPECT_EQ(raised->operation(), operation);
  EXPECT_EQ(raised->code(), error) << raised->code().category().name() << " " << raised->code().value();
  EXPECT_EQ(raised->paths(), paths);
  EXPECT_EQ(std::string(raised->what()), fileSystemErrorText(operation, raised->code(), paths));
}

}  // namespace mcmerge::fs
