// The rebuild of one summary, through a recording console, on real files.

#include "merge/summary_rebuild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "calls_one_after_another.h"
#include "core/executor.h"
#include "data/summary_line.h"
#include "file_tree.h"
#include "fs/fs_error.h"
#include "recording_console.h"
#include "scoped_temp_dir.h"
#include "statistics_of.h"

namespace mcmerge {
namespace {

using test::readFile;
using test::writeFile;

class SummaryRebuildTest : public ::testing::Test {
 protected:
  /// Rebuilds kiln 3, run 45 as the pass does and returns what it printed.
  std::string rebuild() {
    const DataFileName summary({3, 45}, 0);
    MergeDirectoryIndex index(merge(), {{3, 45}});
    Executor executor(Executor::Mode::callersThread);
    KilnRunReader reader(executor);
    RebuildBeginning beginning{index, reader, {}};
    SummaryRebuild begun = beginSummaryRebuild(summary, beginning);
    counters_ += beginning.counters;
    if (begun.file) {
      fs::TemporaryFile* const files[] = {begun.file.get()};
      std::size_t failed = 0;
      test::CallsOneAfterAnother oneAfterAnother;
      EXPECT_FALSE(fs::finishTogether(files, failed, oneAfterAnother));
    }
    completeSummaryRebuild(begun, console_);
    return console_.text();
  }

  std::filesystem::path merge() const { return scratch_.path(); }
  std::filesystem::path summaryPath() const { return merge() / "3_045000.mc"; }
  std::string mergePath(const std::string& name) const { return (merge() / name).string(); }

  test::ScopedTempDir scratch_;
  test::RecordingConsole console_;
  RunCounters counters_;
};

// The files of the run count, each once; the summary itself and the other
// runs' files do not. The values are whole numbers so that no order of the
// listing changes the sums.
TEST_F(SummaryRebuildTest, ReadsEveryDataFileOfTheRunAndWritesItsSummary) {
  writeFile(merge() / "3_045001.mc", "first\n10,12\n");
  writeFile(merge() / "3_045201.mc", "raised\n14\n");
  writeFile(merge() / "3_046001.mc", "other run\n99\n");
  writeFile(merge() / "4_045001.mc", "other kiln\n99\n");
  writeFile(summaryPath(), std::string(100000, 'o') + "\nan earlier summary of any length\n");

  const std::string output = rebuild();

  EXPECT_EQ(readFile(summaryPath()), formatSummaryLine(statisticsOf({10, 12, 14}), 12.0f,
                                                       statisticsOf({10, 12, 14}).standardDeviation()));
  EXPECT_TRUE(output.starts_with("\n-> rebuilding kiln=3, run=45, pkg=0 (" + summaryPath().string() + ")\n"))
      << output;
  for (const char* read : {"-> found kiln=3, run=45, pkg=1 (3_045001.mc)\n-> reading boards from 3_045001.mc [2]\n",
                                  "-> found kiln=3, run=45, pkg=201 (3_045201.mc)\n-> reading boards from 3_045201.mc [1]\n"}) {
    EXPECT_NE(output.find(read), std::string::npos) << read;
  }
  EXPECT_TRUE(output.ends_with("-> boards=3, avg=12, sd=1.63299\n")) << output;
  EXPECT_EQ(counters_.dataFilesProcessed, 2u);
  EXPECT_EQ(counters_.boardValues, 3u);
}

// A dot marks every tenth value of the summary, across files; a file that
// cannot be read, or stops at a value that cannot, is reported and the rest count.
TEST_F(SummaryRebuildTest, ReportsProgressAndEveryFileItCannotFullyRead) {
  writeFile(merge() / "3_045001.mc", "twelve\n1,2,3,4,5,6,7,8,9,10,11,12\n");
  std::filesystem::create_directory(merge() / "3_045002.mc");

  const std::string output = rebuild();

  EXPECT_NE(output.find("-> reading boards from 3_045001.mc. [12]\n"), std::string::npos) << output;
  EXPECT_NE(output.find("-> found kiln=3, run=45, pkg=2 (3_045002.mc)\n-> WARNING: cannot read 3_045002.mc: " +
                        std::make_error_code(std::errc::is_a_directory).message() + "\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(counters_.dataFilesProcessed, 2u);
  EXPECT_EQ(counters_.boardValues, 12u);

  writeFile(merge() / "3_045001.mc", "stops\n1,2,x,4\n");
  console_.clear();
  EXPECT_NE(rebuild().find("-> reading boards from 3_045001.mc [2]\n-> WARNING: 3_045001.mc: stopped at a value "
                           "that cannot be read; the rest of the file was skipped\n"),
            std::string::npos)
      << console_.text();
}

TEST_F(SummaryRebuildTest, WithoutDataTheSummarySaysNoBoards) {
  EXPECT_EQ(rebuild(), "\n-> rebuilding kiln=3, run=45, pkg=0 (" + summaryPath().string() +
                           ")\n-> boards=0, avg=0, sd=0\n");
  EXPECT_EQ(readFile(summaryPath()), formatSummaryLine(BoardStatistics{}, 0.0f, 0.0f));
}

TEST_F(SummaryRebuildTest, ASummaryThatCannotBeWrittenRaisesNamingIt) {
  std::filesystem::create_directories(summaryPath() / "in the way");
  try {
    rebuild();
    ADD_FAILURE() << "no error for " << summaryPath();
  } catch (const fs::FileSystemError& error) {
    EXPECT_EQ(error.paths(), std::vector<std::filesystem::path>{summaryPath()});
  }
  EXPECT_TRUE(std::filesystem::is_directory(summaryPath() / "in the way"));
}

}  // namespace
}  // namespace mcmerge
