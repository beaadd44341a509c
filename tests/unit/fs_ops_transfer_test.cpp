// Moving and copying data files on real disk: the two operations that must never
// lose or overwrite a file, whatever fails along the way.

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <utility>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "calls_one_after_another.h"
#include "fs_ops_fixture.h"
#include "volumes.h"

namespace mcmerge::fs {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::readFile;
using test::writeFile;
using Names = std::set<std::string>;

const std::error_code crossDevice = std::make_error_code(std::errc::cross_device_link);

class MoveWithoutReplacingTest : public FsOpsTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(in());
    std::filesystem::create_directories(merge());
  }

  Path in() const { return scratch() / "in"; }
  Path merge() const { return scratch() / "merge"; }
  Path source() const { return in() / fileName; }
  Path target() const { return merge() / fileName; }

  /// Moves the file at `from` as the merge step does: opened first.
  static MoveResult move(const Path& from, const Path& to) {
    InputFile file(from);
    EXPECT_FALSE(file.openError()) << file.openError().message();
    return moveWithoutReplacing(file, to);
  }
  MoveResult move() const { return move(source(), target()); }

  static constexpr const char* fileName = "3_045012.mc";
};

TEST_F(MoveWithoutReplacingTest, MovesWithinOneFileSystem) {
  writeFile(source(), "boards\n");
  EXPECT_EQ(move(), MoveResult::moved);
  EXPECT_EQ(namesIn(in()), Names{});
  EXPECT_EQ(readFile(target()), "boards\n");
}

TEST_F(MoveWithoutReplacingTest, TakenTargetIsReportedAndBothFilesKept) {
  writeFile(source(), "arriving");
  writeFile(target(), "already merged");
  EXPECT_EQ(move(), MoveResult::targetTaken);
  EXPECT_EQ(readFile(source()), "arriving");
  EXPECT_EQ(readFile(target()), "already merged");
}

// Another program took the file after it was examined: said as a result, not
// raised, and the file where that program put it is left alone.
TEST_F(MoveWithoutReplacingTest, ASourceTakenAwayIsReportedGone) {
  writeFile(source(), "boards\n");
  InputFile file(source());
  std::filesystem::rename(source(), in() / "taken");
  EXPECT_EQ(moveWithoutReplacing(file, target()), MoveResult::sourceGone);
  EXPECT_EQ(namesIn(merge()), Names{});
  EXPECT_EQ(readFile(in() / "taken"), "boards\n");
}

TEST_F(MoveWithoutReplacingTest, RefusedRenameRaisesRenameNamingBothPaths) {
  writeFile(source(), "boards\n");
  InputFile file(source());
  injectFaults({{"rename", 1, std::errc::permission_denied}});
  expectRaises([&] { moveWithoutReplacing(file, target()); }, "rename", std::errc::permission_denied,
               {source(), target()});
  EXPECT_EQ(readFile(source()), "boards\n");
  EXPECT_EQ(namesIn(merge()), Names{});
}

// A writer still at work when the file would go: on one file system the move
// waits for the next run; across file systems the copy is taken back, also when
// the writer went on after the copy was complete and in place.
TEST_F(MoveWithoutReplacingTest, SourceThatChangesIsLeftWhereItIs) {
  struct Case {
    const char* description;
    const char* call;  // the call before which the writer appends
    int nth;
    bool crossDevice;
  };
  const Case cases[] = {
      {"one file system", "stat", 1, false},
      {"across, while copied", "read", 1, true},
      {"across, once the copy is in place", "rename", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    std::filesystem::remove(target());
    writeFile(source(), "boards\n");
    std::filesystem::last_write_time(source(), pastTime(1));
    InputFile file(source());
    std::map<std::string, int, std::less<>> seen;
    setFaultHook([&](std::string_view call, const Path&) -> std::error_code {
      const int count = ++seen[std::string(call)];
      if (call == c.call && count == c.nth) std::ofstream(source(), std::ios::app | std::ios::binary) << "13.0";
      if (call == "rename" && count == 1 && c.crossDevice) return crossDevice;
      return {};
    });

    EXPECT_EQ(moveWithoutReplacing(file, target()), MoveResult::sourceChanged);
    setFaultHook({});
    EXPECT_EQ(readFile(source()), "boards\n13.0");
    EXPECT_EQ(namesIn(merge()), Names{});
  }
}

// Another file put under the source's name while the copy was made is new
// data: the copy of the examined file is in place, the new file stays.
TEST_F(MoveWithoutReplacingTest, AcrossFileSystemsANewFileUnderTheSourcesNameStays) {
  writeFile(source(), "boards\n");
  InputFile file(source());
  int renames = 0;
  setFaultHook([&](std::string_view call, const Path&) -> std::error_code {
    if (call != "rename") return {};
    if (++renames == 1) return crossDevice;
    writeFile(in() / "new", "next package\n");
#ifdef _WIN32
    // Windows refuses to rename over a file that is open, even one shared for
    // deletion: the new file takes the name once the examined one moved away.
    std::filesystem::rename(source(), in() / "examined");
#endif
    std::filesystem::rename(in() / "new", source());
    return {};
  });

  EXPECT_EQ(moveWithoutReplacing(file, target()), MoveResult::moved);
  setFaultHook({});
  EXPECT_EQ(readFile(target()), "boards\n");
  EXPECT_EQ(readFile(source()), "next package\n");
}

// Some file systems lack an atomic no-replace rename; the move then links and
// unlinks, which must refuse a taken target just the same.
TEST_F(MoveWithoutReplacingTest, WithoutNoReplaceRenameStillNeverReplaces) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows refuses to replace on every file system; there is no link-and-unlink fallback";
#endif
  struct Case {
    const char* description;
    bool targetTaken;
  };
  for (const Case& c : {Case{"target free", false}, Case{"target taken", true}}) {
    SCOPED_TRACE(c.description);
    writeFile(source(), "arriving");
    if (c.targetTaken) writeFile(target(), "already merged");
    injectFaults({{"rename", 1, std::errc::invalid_argument}});

    EXPECT_EQ(move(), c.targetTaken ? MoveResult::targetTaken : MoveResult::moved);
    EXPECT_EQ(readFile(target()), c.targetTaken ? "already merged" : "arriving");
    EXPECT_EQ(namesIn(in()), c.targetTaken ? Names{fileName} : Names{});
    EXPECT_EQ(namesIn(merge()), Names{fileName});
    std::filesystem::remove(source());
    std::filesystem::remove(target());
  }
}

TEST_F(MoveWithoutReplacingTest, AcrossFileSystemsCopiesContentAndTimeAndRemovesSourceLast) {
  const std::string content = multiBufferContent();
  writeFile(source(), content);
  const auto lastWrite = pastTime(5);
  std::filesystem::last_write_time(source(), lastWrite);

  int renames = 0;
  std::optional<std::string> targetWhenSourceRemoved;
  setFaultHook([&](std::string_view call, const Path& path) -> std::error_code {
    if (call == "rename" && ++renames == 1) return crossDevice;
    if (call == "unlink" && path == source() && !targetWhenSourceRemoved) {
      targetWhenSourceRemoved = std::filesystem::exists(target()) ? readFile(target()) : "";
    }
    return {};
  });

  EXPECT_EQ(move(), MoveResult::moved);
  ASSERT_TRUE(targetWhenSourceRemoved.has_value()) << "the source was never removed";
  EXPECT_TRUE(*targetWhenSourceRemoved == content) << "the source was removed before the copy was complete";
  EXPECT_EQ(namesIn(in()), Names{});
  EXPECT_EQ(namesIn(merge()), Names{fileName});
  EXPECT_TRUE(readFile(target()) == content);
  EXPECT_EQ(std::filesystem::last_write_time(target()), lastWrite);
}

// The move fails at one call of the cross-device copy: the file stays where it
// was and the merge directory shows no trace of the attempt.
class CrossDeviceMoveFailureTest : public MoveWithoutReplacingTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(CrossDeviceMoveFailureTest, LeavesSourceAndNoTrace) {
  const std::string content = multiBufferContent();
  writeFile(source(), content);
  const auto lastWrite = pastTime(5);
  std::filesystem::last_write_time(source(), lastWrite);
  InputFile file(source());
  injectFaults({{"rename", 1, std::errc::cross_device_link}, GetParam()});

  expectRaises([&] { moveWithoutReplacing(file, target()); }, "rename", GetParam().error, {source(), target()});
  EXPECT_TRUE(readFile(source()) == content);
  EXPECT_EQ(std::filesystem::last_write_time(source()), lastWrite);
  EXPECT_EQ(namesIn(merge()), Names{});
}

// The source is open already: a status check, the rewind, the temporary
// copy's open, two reads and writes, since the content spans buffers, a status
// check after the copy; the second rename puts the copy in place.
INSTANTIATE_TEST_SUITE_P(EachCall, CrossDeviceMoveFailureTest,
                         ::testing::Values(Fault{"stat", 1, std::errc::io_error},
                                           Fault{"seek", 1, std::errc::io_error},
                                           Fault{"open", 1, std::errc::no_space_on_device},
                                           Fault{"stat", 2, std::errc::io_error},
                                           Fault{"read", 1, std::errc::io_error},
                                           Fault{"read", 2, std::errc::io_error},
                                           Fault{"write", 1, std::errc::no_space_on_device},
                                           Fault{"write", 2, std::errc::no_space_on_device},
                                           Fault{"fsync", 1, std::errc::io_error},
                                           Fault{"utimens", 1, std::errc::operation_not_permitted},
                                           Fault{"close", 1, std::errc::io_error},
                                           Fault{"rename", 2, std::errc::io_error}),
                         faultName);

TEST_F(MoveWithoutReplacingTest, AcrossFileSystemsTargetAppearingDuringCopyIsNotReplaced) {
  writeFile(source(), "arriving");
  int renames = 0;
  setFaultHook([&](std::string_view call, const Path&) -> std::error_code {
    if (call != "rename") return {};
    if (++renames == 1) return crossDevice;
    // Another process puts a file in place just before the copy would be.
    writeFile(target(), "written meanwhile");
    return {};
  });

  EXPECT_EQ(move(), MoveResult::targetTaken);
  EXPECT_EQ(readFile(source()), "arriving");
  EXPECT_EQ(readFile(target()), "written meanwhile");
  EXPECT_EQ(namesIn(merge()), Names{fileName});
}

TEST_F(MoveWithoutReplacingTest, AcrossFileSystemsTakenAnswerAtFinalRenameLeavesNothing) {
  writeFile(source(), "arriving");
  injectFaults({{"rename", 1, std::errc::cross_device_link}, {"rename", 2, std::errc::file_exists}});

  EXPECT_EQ(move(), MoveResult::targetTaken);
  EXPECT_EQ(readFile(source()), "arriving");
  EXPECT_EQ(namesIn(merge()), Names{});
}

// The copy is complete and in place, so the file now exists twice; that is
// reported, never resolved by removing the copy.
TEST_F(MoveWithoutReplacingTest, AcrossFileSystemsSourceThatCannotBeRemovedRaisesRemove) {
  writeFile(source(), "arriving");
  injectFaults({{"rename", 1, std::errc::cross_device_link}, {"unlink", 1, std::errc::permission_denied}});

  expectRaises([&] { move(); }, "remove", std::errc::permission_denied,
               {source()});
  EXPECT_EQ(readFile(source()), "arriving");
  EXPECT_EQ(readFile(target()), "arriving");
  EXPECT_EQ(namesIn(merge()), Names{fileName});
}

TEST_F(MoveWithoutReplacingTest, MovesAcrossRealFileSystems) {
  if (!test::onDifferentVolumes(scratch(), test::otherFileSystem)) {
    GTEST_SKIP() << "needs " << test::otherFileSystem << " on a file system other than the scratch directory's";
  }
  const test::ScopedTempDir otherScratch(test::otherFileSystem);
  const Path elsewhere = otherScratch.path() / fileName;
  const std::string content = multiBufferContent();
  writeFile(elsewhere, content);
  const auto lastWrite = pastTime(5);
  std::filesystem::last_write_time(elsewhere, lastWrite);

  EXPECT_EQ(move(elsewhere, target()), MoveResult::moved);
  EXPECT_EQ(namesIn(otherScratch.path()), Names{});
  EXPECT_EQ(namesIn(merge()), Names{fileName});
  EXPECT_TRUE(readFile(target()) == content);
  EXPECT_EQ(std::filesystem::last_write_time(target()), lastWrite);
}

class CopyWithoutReplacingTest : public FsOpsTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(backup()); }

  Path backup() const { return scratch() / "backup"; }
  Path source() const { return scratch() / "in" / fileName; }
  Path target() const { return backup() / fileName; }

  /// Backs up the file at `source()` as the merge step does: opened first,
  /// copied, flushed (here alone) and put in place.
  CopyResult copy() const {
    InputFile file(source());
    EXPECT_FALSE(file.openError()) << file.openError().message();
    return copyAndPutInPlace(file, target());
  }

  static CopyResult copyAndPutInPlace(InputFile& file, const Path& to) {
    TemporaryFile copy;
    if (const CopyResult result = copyUnfinished(file, to, copy); result != CopyResult::copied) return result;
    TemporaryFile* const group[] = {&copy};
    std::size_t failed = 0;
    test::CallsOneAfterAnother oneAfterAnother;
    if (const std::error_code error = finishTogether(group, failed, oneAfterAnother))
      throw FileSystemError("copy_file", error, {file.path(), to});
    return putCopyInPlace(copy, file, to);
  }

  static constexpr const char* fileName = "3_045012.mc";
};

TEST_F(CopyWithoutReplacingTest, CopiesContentAndLastWriteTimeToAFreeName) {
  const std::string content = multiBufferContent();
  writeFile(source(), content);
  const auto lastWrite = pastTime(5);
  std::filesystem::last_write_time(source(), lastWrite);

  EXPECT_EQ(copy(), CopyResult::copied);
  EXPECT_TRUE(readFile(source()) == content);
  EXPECT_TRUE(readFile(target()) == content);
  EXPECT_EQ(std::filesystem::last_write_time(target()), lastWrite);
  EXPECT_EQ(namesIn(backup()), Names{fileName});
}

// A backup is never replaced, however old: it may hold the only other copy of
// data that a meter later sent again under the same name.
TEST_F(CopyWithoutReplacingTest, NeverReplacesWhatStandsUnderTheName) {
  struct Case {
    const char* description;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"an older backup",
       [&] {
         writeFile(target(), "old\0backup"s);
         std::filesystem::last_write_time(target(), pastTime(10));
       }},
      {"a newer backup", [&] { writeFile(target(), "old\0backup"s); }},
      {"a directory", [&] { std::filesystem::create_directory(target()); }},
  };
  writeFile(source(), "new reading");
  std::filesystem::last_write_time(source(), pastTime(5));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    std::filesystem::remove_all(target());
    c.arrange();
    const auto before = test::readTree(backup());

    EXPECT_EQ(copy(), CopyResult::targetTaken);
    EXPECT_EQ(test::readTree(backup()), before);
  }
}

// A backup must be the file that is then moved: one taken while a writer was
// still at work is not kept.
TEST_F(CopyWithoutReplacingTest, SourceThatChangesWhileCopiedLeavesNoCopy) {
  writeFile(source(), multiBufferContent());
  InputFile file(source());
  bool appended = false;
  setFaultHook([&](std::string_view call, const Path&) -> std::error_code {
    if (call == "read" && !std::exchange(appended, true))
      std::ofstream(source(), std::ios::app | std::ios::binary) << "13.0";
    return {};
  });
  EXPECT_EQ(copyAndPutInPlace(file, target()), CopyResult::sourceChanged);
  setFaultHook({});
  EXPECT_EQ(namesIn(backup()), Names{});
}

#ifndef _WIN32
// Whoever may drop a file into the input directory must not get a program run
// by whoever runs the tool: the copy is a plain file, set-ID bits never pass.
TEST_F(CopyWithoutReplacingTest, CopyGetsPlainPermissionsWhateverTheSourceHad) {
  writeFile(source(), "boards\n");
  std::filesystem::permissions(source(), std::filesystem::perms(06755));
  ASSERT_EQ(copy(), CopyResult::copied);
  const auto permissions = std::filesystem::status(target()).permissions();
  EXPECT_EQ(permissions & std::filesystem::perms(07111), std::filesystem::perms::none);
  EXPECT_NE(permissions & std::filesystem::perms::owner_write, std::filesystem::perms::none);
}
#endif

struct CopyFault {
  Fault fault;
  FileSystemError::Side side;  // reading the source concerns that file alone
};

inline void PrintTo(const CopyFault& copyFault, std::ostream* out) { PrintTo(copyFault.fault, out); }

class CopyWithoutReplacingFailureTest : public CopyWithoutReplacingTest,
                                        public ::testing::WithParamInterface<CopyFault> {};

TEST_P(CopyWithoutReplacingFailureTest, LeavesNoCopyAndNoTemporaryFile) {
  const Fault& fault = GetParam().fault;
  writeFile(source(), multiBufferContent());
  InputFile file(source());
  injectFaults({fault});

  const std::optional<FileSystemError> raised = raisedBy([&] { copyAndPutInPlace(file, target()); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->operation(), "copy_file");
  EXPECT_EQ(raised->code(), fault.error);
  EXPECT_EQ(raised->paths(), (std::vector<Path>{source(), target()}));
  EXPECT_EQ(raised->side(), GetParam().side);
  setFaultHook({});
  EXPECT_EQ(namesIn(backup()), Names{});
}

INSTANTIATE_TEST_SUITE_P(
    EachCall, CopyWithoutReplacingFailureTest,
    ::testing::Values(CopyFault{{"seek", 1, std::errc::io_error}, FileSystemError::Side::source},
                      CopyFault{{"read", 2, std::errc::io_error}, FileSystemError::Side::source},
                      CopyFault{{"open", 1, std::errc::permission_denied}, FileSystemError::Side::elsewhere},
                      CopyFault{{"write", 1, std::errc::no_space_on_device}, FileSystemError::Side::elsewhere},
                      CopyFault{{"write", 2, std::errc::no_space_on_device}, FileSystemError::Side::elsewhere},
                      CopyFault{{"flush", 1, std::errc::io_error}, FileSystemError::Side::elsewhere},
                      CopyFault{{"rename", 1, std::errc::io_error}, FileSystemError::Side::elsewhere}),
    [](const ::testing::TestParamInfo<CopyFault>& test) {
      return test.param.fault.call + std::to_string(test.param.fault.nth);
    });

}  // namespace
}  // namespace mcmerge::fs
