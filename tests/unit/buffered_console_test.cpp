#include "cli/buffered_console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mcmerge {
namespace {

using namespace std::chrono_literals;

// Never reached within a test: only the console's own flushes write.
constexpr std::chrono::milliseconds noTimedFlush = std::chrono::hours(1);
constexpr std::chrono::milliseconds shortInterval = 20ms;

// Each write the console makes, as one string, in order; the flusher thread
// writes too, so it is guarded.
class RecordedWrites {
 public:
  BufferedConsole::Writer writer() {
    return [this](std::string_view text) {
      const std::lock_guard lock(mutex_);
      writes_.emplace_back(text);
      written_.notify_all();
    };
  }

  std::vector<std::string> writes() {
    const std::lock_guard lock(mutex_);
    return writes_;
  }

  // Waits, for at most ten seconds, until the writes hold `size` bytes in all,
  // and gives them joined. The flusher may wake between two calls of the run,
  // so how the text is cut into writes is its business.
  std::string awaitText(std::size_t size) {
    std::unique_lock lock(mutex_);
    written_.wait_for(lock, 10s, [&] { return joined().size() >= size; });
    return joined();
  }

  // Whether every write ends on a line end.
  bool writesEndOnLineEnds() {
    const std::lock_guard lock(mutex_);
    for (const std::string& text : writes_)
      if (text.empty() || text.back() != '\n') return false;
    return true;
  }

 private:
  std::string joined() const {
    std::string text;
    for (const std::string& write : writes_) text += write;
    return text;
  }

  std::mutex mutex_;
  std::condition_variable written_;
  std::vector<std::string> writes_;
};

TEST(BufferedConsole, HoldsEverythingUntilItEndsAndThenWritesItOnce) {
  RecordedWrites recorded;
  std::string expected;
  {
    BufferedConsole console(recorded.writer(), noTimedFlush);
    for (int i = 0; i < 1000; ++i) {
      console.line("-> found file " + std::to_string(i));
      expected += "-> found file " + std::to_string(i) + "\n";
    }
    console.line();
    console.part("-> reading boards from 3_045012.mc");
    console.part(".");
    expected += "\n-> reading boards from 3_045012.mc.";
    EXPECT_EQ(recorded.writes(), std::vector<std::string>{});
  }
  EXPECT_EQ(recorded.writes(), std::vector<std::string>{expected});
}

// A name with a line end, terminal codes or bytes that are not UTF-8 cannot
// make a line of its own nor reach a terminal, whichever way it is written;
// the tool's own layout, tabs included, stays as it is.
TEST(BufferedConsole, ShowsControlBytesAndBytesThatAreNotUtf8Escaped) {
  RecordedWrites recorded;
  {
    BufferedConsole console(recorded.writer(), noTimedFlush);
    console.line("- input directory:\t/in\x07" "dir");
    console.line("-> found /in/evil\n-> Done!\x1B[31mX\x1B[0m.mc");
    console.part("-> reading boards from caf\xE9\r");
    console.part("\xC3\xA9.");
    console.urgentLine(std::string_view("Error occured: open: \x7F\0", 23));
  }
  EXPECT_EQ(recorded.awaitText(1),
            "- input directory:\t/in\\x07dir\n"
            "-> found /in/evil\\x0A-> Done!\\x1B[31mX\\x1B[0m.mc\n"
            "-> reading boards from caf\\xE9\\x0D\xC3\xA9.Error occured: open: \\x7F\\x00\n");
}

TEST(BufferedConsole, WritesNothingWhenNothingWasPrinted) {
  RecordedWrites recorded;
  {
    BufferedConsole console(recorded.writer(), shortInterval);
    std::this_thread::sleep_for(5 * shortInterval);
  }
  EXPECT_EQ(recorded.writes(), std::vector<std::string>{});
}

// An error line must be in the log before the run goes on, with the lines
// and the partial line before it; what follows waits for the next flush.
TEST(BufferedConsole, UrgentLineIsWrittenAtOnceWithEverythingBeforeIt) {
  RecordedWrites recorded;
  {
    BufferedConsole console(recorded.writer(), noTimedFlush);
    console.line("-> found 3_045012.mc");
    console.part("-> reading boards from 3_045012.mc");
    console.urgentLine("Error occured: read: Input/output error");
    EXPECT_EQ(recorded.writes(), std::vector<std::string>{"-> found 3_045012.mc\n-> reading boards from 3_045012.mc"
                                                          "Error occured: read: Input/output error\n"});
    console.line("-> keeping 3_045000.mc as it was");
    console.urgentLine("Error occured: remove: Permission denied");
    EXPECT_EQ(recorded.writes().size(), 2u);
    console.line("Done!");
  }
  EXPECT_EQ(recorded.writes(),
            (std::vector<std::string>{"-> found 3_045012.mc\n-> reading boards from 3_045012.mc"
                                      "Error occured: read: Input/output error\n",
                                      "-> keeping 3_045000.mc as it was\nError occured: remove: Permission denied\n",
                                      "Done!\n"}));
}

// The flusher writes complete lines on its own, with no further call from
// the run (a run stalled in a slow call), and leaves a partial line until
// its end arrives, so no batch ends inside a line.
TEST(BufferedConsole, FlusherWritesCompleteLinesWhileTheRunIsStalled) {
  RecordedWrites recorded;
  BufferedConsole console(recorded.writer(), shortInterval);
  console.line("-> found kiln=3, run=45, pkg=12 (3_045012.mc)");
  console.line("-> found kiln=3, run=45, pkg=13 (3_045013.mc)");
  console.part("-> reading boards from 3_045013.mc");
  console.part(".");

  const std::string completeLines =
      "-> found kiln=3, run=45, pkg=12 (3_045012.mc)\n-> found kiln=3, run=45, pkg=13 (3_045013.mc)\n";
  EXPECT_EQ(recorded.awaitText(completeLines.size()), completeLines);
  std::this_thread::sleep_for(10 * shortInterval);
  EXPECT_EQ(recorded.awaitText(0), completeLines) << "a partial line was written on its own";

  console.line(" [10]");
  const std::string all = completeLines + "-> reading boards from 3_045013.mc. [10]\n";
  EXPECT_EQ(recorded.awaitText(all.size()), all);
  EXPECT_TRUE(recorded.writesEndOnLineEnds());
}

TEST(BufferedConsole, FlushWithinWritesThePartialLineToo) {
  RecordedWrites recorded;
  BufferedConsole console(recorded.writer(), noTimedFlush);
  console.line("-> found 3_045012.mc");
  console.part("-> reading boards from 3_045012.mc..");

  console.flushWithin(1s);

  EXPECT_EQ(recorded.writes(), std::vector<std::string>{"-> found 3_045012.mc\n-> reading boards from 3_045012.mc.."});
}

}  // namespace
}  // namespace mcmerge
