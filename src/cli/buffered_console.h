#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/console.h"

namespace mcmerge {

/// A console that holds its text and hands it to a writer in batches, so that
/// a run writes its log in a few large writes instead of one per line and dot.
/// A background flusher writes the complete lines held at least every
/// `flushInterval`, even while the run is stalled in a slow call, so a log read
/// meanwhile, or left by a killed run, lacks at most that last fraction of a
/// second. A partial line (a read's progress) waits for its line end: a batch
/// always ends on a line boundary, and the last complete line already names
/// the file being read. An urgent line is written at once with everything
/// before it, and so is everything held when the console ends. When the system
/// refuses the flusher its thread, each line is written as it comes.
class BufferedConsole : public Console {
 public:
  /// Takes one batch of text; called with the console's lock held, so
  /// batches arrive in order. Must not throw.
  using Writer = std::function<void(std::string_view)>;

  BufferedConsole(Writer writer, std::chrono::milliseconds flushInterval);
  /// Stops the flusher and writes everything held, a partial line too.
  ~BufferedConsole() override;
  BufferedConsole(const BufferedConsole&) = delete;
  BufferedConsole& operator=(const BufferedConsole&) = delete;

  void line(std::string_view text = {}) override;
  void part(std::string_view text) override;
  void urgentLine(std::string_view text) override;

  /// Writes everything held, a partial line too, unless another thread keeps
  /// the console busy longer than `patience`: for the very end of the
  /// process, which must not hang on a lock it may never get.
  void flushWithin(std::chrono::milliseconds patience);

  /// Writes everything held, a partial line too: for the end of the work,
  /// before the program learns whether its output got out.
  void flush();

 private:
  void flushPeriodically();
  void hold(std::string_view text);  // made printable; the lock is held
  void writeHeld();           // everything held; the lock is held
  void writeCompleteLines();  // up to the last line end; the lock is held

  Writer writer_;
  std::chrono::milliseconds flushInterval_;
  std::timed_mutex mutex_;
  std::condition_variable_any stopRequested_;
  std::string held_;
  bool stopping_ = false;
  std::thread flusher_;  // none when refused; started last, once everything it uses is ready
};

}  // namespace mcmerge
