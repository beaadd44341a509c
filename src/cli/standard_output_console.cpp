#include "cli/standard_output_console.h"

#ifndef _WIN32
#include <signal.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string_view>

namespace mcmerge {
namespace {

// Lines older than this may be missing from the log of a killed run, and no more.
constexpr std::chrono::milliseconds flushInterval{100};
// How long the end of the process waits for a batch being written to finish.
constexpr std::chrono::milliseconds patienceAtTheEnd{500};

// The system's reason for the first write to standard output that failed; 0
// while none has.
std::atomic<int> firstWriteFailure{0};

// How many lines of the log are warnings, counted as they are written: a
// batch always begins a line.
std::atomic<std::uint64_t> warningLinesWritten{0};

void countWarningLines(std::string_view text) {
  constexpr std::string_view warning = "-> WARNING:";
  std::uint64_t count = 0;
  for (std::size_t lineStart = 0; lineStart < text.size();) {
    if (text.substr(lineStart, warning.size()) == warning) ++count;
    const std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) break;
    lineStart = lineEnd + 1;
  }
  warningLinesWritten.fetch_add(count);
}

// Through std::cout, as lines always went: on Windows its text mode makes each
// line end CR LF, and once a write fails (a full disk) the stream stays failed
// and the run goes on without its log; its end then reports the failure.
void writeToStandardOutput(std::string_view text) {
  countWarningLines(text);
  if (!std::cout) return;
  errno = 0;
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cout.flush();
  if (!std::cout) firstWriteFailure.store(errno != 0 ? errno : EIO);
}

std::atomic<StandardOutputConsole*> consoleToFlushAtTerminate{nullptr};
std::terminate_handler chainedTerminateHandler = nullptr;

[[noreturn]] void flushThenTerminate() {
  if (StandardOutputConsole* console = consoleToFlushAtTerminate.load()) console->flushWithin(patienceAtTheEnd);
  if (chainedTerminateHandler != nullptr) chainedTerminateHandler();
  std::abort();
}

}  // namespace

StandardOutputConsole::StandardOutputConsole()
    : BufferedConsole(writeToStandardOutput, flushInterval) {
  // Unbuffered, so that each batch leaves in one write call instead of being
  // cut at the C library's buffer size, which could split a line. Done before
  // anything is written: nothing is held yet, so the flusher writes nothing.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
#ifndef _WIN32
  // A write to a pipe whose reader has gone (`| head -1`) must fail like any
  // other, so that the run finishes its work and says so, instead of ending
  // the process half-way through it, as SIGPIPE's default does. The tool
  // starts no other program, so nothing inherits this. Windows has no such
  // signal: the write just fails.
  ::signal(SIGPIPE, SIG_IGN);
#endif
  consoleToFlushAtTerminate.store(this);
  chainedTerminateHandler = std::set_terminate(flushThenTerminate);
}

std::error_code StandardOutputConsole::finish() {
  flush();
  const int failure = firstWriteFailure.load();
  return failure == 0 ? std::error_code() : std::error_code(failure, std::generic_category());
}

std::uint64_t StandardOutputConsole::warningLines() const { return warningLinesWritten.load(); }

StandardOutputConsole::~StandardOutputConsole() {
  std::set_terminate(chainedTerminateHandler);
  consoleToFlushAtTerminate.store(nullptr);
}

}  // namespace mcmerge
