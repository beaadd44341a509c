#include "cli/buffered_console.h"

#include <system_error>
#include <utility>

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

void BufferedConsole::line(std::string_view text) {
  const std::lock_guard lock(mutex_);
  held_ += text;
  held_ += '\n';
  if (!flusher_.joinable()) writeHeld();
}

void BufferedConsole::part(std::string_view text) {
  const std::lock_guard lock(mutex_);
  held_ += text;
}

void BufferedConsole::urgentLine(std::string_view text) {
  const std::lock_guard lock(mutex_);
  held_ += text;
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
