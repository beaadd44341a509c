#include "cli/wide_command_line.h"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "cli/report_program.h"
#include "cli/run_program.h"

namespace mcmerge {
namespace {

// A lone surrogate, which no typed text holds, becomes U+FFFD: such a word can
// only name a directory that is then reported missing, never a wrong one.
std::string toUtf8(const wchar_t* word) {
  const int wideLength = static_cast<int>(std::wcslen(word));
  if (wideLength == 0) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, word, wideLength, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, word, wideLength, text.data(), length, nullptr, nullptr);
  return text;
}

// Switches the console to UTF-8 output for the lifetime of the object. The
// setting belongs to the console window, which outlives this program.
class Utf8Console {
 public:
  Utf8Console() : previous_(::GetConsoleOutputCP()) { ::SetConsoleOutputCP(CP_UTF8); }
  ~Utf8Console() {
    if (previous_ != 0) ::SetConsoleOutputCP(previous_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT previous_;  // 0 when there is no console, e.g. output to a file
};

int runWithUtf8Words(int argc, const wchar_t* const* argv, int (*program)(int, const char* const*)) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) words.push_back(toUtf8(argv[i]));
  std::vector<const char*> pointers;
  for (const std::string& word : words) pointers.push_back(word.c_str());
  pointers.push_back(nullptr);
  const Utf8Console console;
  return program(argc, pointers.data());
}

}  // namespace

int runProgramWide(int argc, const wchar_t* const* argv) { return runWithUtf8Words(argc, argv, runProgram); }

int runReportProgramWide(int argc, const wchar_t* const* argv) {
  return runWithUtf8Words(argc, argv, runReportProgram);
}

}  // namespace mcmerge
