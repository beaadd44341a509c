#include "cli/buffered_console.h"

#include <system_error>
#include <utility>

#include "fs/path_text.h"

namespace mcmerge {

BufferedConsole::BufferedConsole(Writer writer, std::chrono::milliseconds flushInterval)
    : writer_(std::move(writer)), flushInterval_(flushInterval) {
  try {
    flusher_ = std::thread([this] { flushPeriodically(); });
  } catch (const std::system_error&) {
    // The system refuses another thread (a user's limit on processes, say):
    // with nothing to write held lines in time, every line is written at once.
  }
}

BufferedConsole::~BufferedConsole() {
  if (flusher_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopRequested_.notify_all();
    flusher_.join();
  }
  const std::lock_guard lock(mutex_);
  writeHeld();
}

// Every line passes here: a name or a piece of a file read from a directory
// cannot end a line early or drive the terminal of whoever reads the log. The
// tool's own lines hold only printable text and tabs, so they stay as they are.
void BufferedConsole::hold(std::string_view text) { held_ += fs::printable(text, fs::Tabs::kept); }

void BufferedConsole::line(std::string_view text) {
  const std::lock_guard lock(mutex_);
  hold(text);
  held_ += '\n';
  if (!flusher_.joinable()) writeHeld();
}

void BufferedConsole::part(std::string_view text) {
  const std::lock_guard lock(mutex_);
  hold(text);
}

void BufferedConsole::urgentLine(std::string_view text) {
  const std::lock_guard lock(mutex_);
  hold(text);
  held_ += '\n';
  writeHeld();
}

void BufferedConsole::flushWithin(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (lock.try_lock_for(patience)) writeHeld();
}

void BufferedConsole::flush() {
  const std::lock_guard lock(mutex_);
  writeHeld();
}

void BufferedConsole::flushPeriodically() {
  std::unique_lock lock(mutex_);
  while (!stopRequested_.wait_for(lock, flushInterval_, [this] { return stopping_; })) writeCompleteLines();
}

void BufferedConsole::writeHeld() {
  if (held_.empty()) return;
  writer_(held_);
  held_.clear();
}

void BufferedConsole::writeCompleteLines() {
  const std::size_t lastLineEnd = held_.rfind('\n');
  if (lastLineEnd == std::string::npos) return;
  writer_(std::string_view(held_).substr(0, lastLineEnd + 1));
  held_.erase(0, lastLineEnd + 1);
}

}  // namespace mcmerge
