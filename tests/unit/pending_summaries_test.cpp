#include "merge/pending_summaries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_tree.h"
#include "fs/fs_error.h"
#include "scoped_fault_hook.h"
#include "scoped_temp_dir.h"

namespace mcmerge {
namespace {

TEST(PendingSummaries, TheListIsInNameOrderWhateverOrderTheRunsCameIn) {
  const test::ScopedTempDir merge;
  PendingSummaries pending;
  pending.load(merge.path());

  pending.addBeforeChange(McFileId(4, 1, 0));
  pending.addBeforeChange(McFileId(3, 45, 0));
  pending.addBeforeChange(McFileId(4, 1, 0));

  EXPECT_EQ(test::readFile(merge.path() / PendingSummaries::fileName), "3_045000.mc\n4_001000.mc\n");
}

// A summary whose note could not be written is not taken as noted: the next
// change of its run must try again rather than go ahead unrecorded.
TEST(PendingSummaries, ANoteThatCouldNotBeWrittenIsWrittenAtTheNextChange) {
  const test::ScopedTempDir merge;
  PendingSummaries pending;
  pending.load(merge.path());
  {
    const test::ScopedFaultHook fullDisk([](std::string_view call, const std::filesystem::path&) {
      return call == "write" ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
    });
    EXPECT_THROW(pending.addBeforeChange(McFileId(3, 45, 0)), fs::FileSystemError);
  }
  EXPECT_FALSE(std::filesystem::exists(merge.path() / PendingSummaries::fileName));

  pending.addBeforeChange(McFileId(3, 45, 0));

  EXPECT_EQ(test::readFile(merge.path() / PendingSummaries::fileName), "3_045000.mc\n");
}

}  // namespace
}  // namespace mcmerge
