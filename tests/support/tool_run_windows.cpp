/*
 * Starts a tool with CreateProcessW, giving it two pipes for its output and an event by which it
 * can ask to be killed. The first helpers turn UTF-8 text into the wide command line and
 * environment block which that call takes. One thread per pipe collects the output into
 * Process::run while the test goes on. finish waits for the process, the event or the time limit,
 * terminates the process unless it ended by itself, and joins the readers before it hands over the
 * result. Requests that need POSIX users, limits or signals raise an error.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cwctype>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "fault_plan.h"
#include "tool_run.h"

namespace mcmerge::test {
namespace {

std::wstring wide(const std::string& utf8) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // The first call only measures. As the size is given explicitly, no terminating NUL is counted
  // or written.
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
  return text;
}

// One word of a command line, quoted so that the C runtime's parser gives it
// back unchanged: backslashes double only before a double quote.
std::wstring quotedWord(const std::wstring& word) {
  // An empty word needs its quotes, or it would vanish from the command line.
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a double quote becomes three: two stand for the backslash and the third
    // escapes the quote. Before any other character the count stays as it is.
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  // The closing quote follows, so backslashes at the end double as well; otherwise the last one
  // would escape that quote.
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

// Windows ignores case in variable names, so Path matches PATH. The equals sign must come right
// after the name, which keeps PATH from matching PATHEXT=...; the size check keeps that index in
// range.
bool sameVariableName(const std::wstring& entry, const std::wstring& name) {
  if (entry.size() <= name.size() || entry[name.size()] != L'=') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::towupper(entry[i]) != std::towupper(name[i])) return false;
  }
  return true;
}

// This process's environment with `changes` set, as CreateProcessW takes it:
// NAME=VALUE entries, each ended by a NUL, and one more NUL at the end.
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::wstring> entries;
  wchar_t* current = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = current; *entry != L'\0'; entry += std::wcslen(entry) + 1) entries.emplace_back(entry);
  ::FreeEnvironmentStringsW(current);
  for (const auto& [name, value] : changes) {
    const std::wstring wideName = wide(name);
    // The old entry goes first, so that a name does not appear twice; when `changes` repeats a
    // name, its last value wins.
    std::erase_if(entries, [&](const std::wstring& entry) { return sameVariableName(entry, wideName); });
    entries.push_back(wideName + L"=" + wide(value));
  }
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

// Owns one kernel handle and closes it when it goes. out() lets a call fill in the handle and does
// not close one already held, so it is meant for an empty Handle.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE value) : value_(value) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return value_; }
  HANDLE* out() { return &value_; }
  void reset() {
    // Failure shows as null from some calls and as INVALID_HANDLE_VALUE from CreateFileW; neither
    // is a handle to close.
    if (value_ != nullptr && value_ != INVALID_HANDLE_VALUE) ::CloseHandle(value_);
    value_ = nullptr;
  }

 private:
  HANDLE value_ = nullptr;
};

// A pipe whose write end the child inherits and whose read end stays here.
struct OutputPipe {
  Handle read;
  Handle write;
  OutputPipe() {
    // CreatePipe applies the inheritable flag to both ends alike, so it is taken off the read end
    // afterwards.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(read.out(), write.out(), &inheritable, 0) ||
        !::SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, 0))
      throw std::runtime_error("CreatePipe failed");
  }
};

// Reads the pipe to its end and turns the console's CR LF line ends into LF.
void readAll(HANDLE pipe, std::string& sink) {
  // The whole text is gathered before line ends are converted, so a CR LF split between two reads
  // is still recognised.
  std::string text;
  char buffer[4096];
  DWORD count = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) text.append(buffer, count);
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A CR without an LF after it is kept: "a\r\nb\rc" becomes "a\nb\rc".
    if (!(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) sink += text[at];
  }
}

}  // namespace

struct StartedTool::Process {
  Handle process;
  Handle thread;
  OutputPipe out;
  OutputPipe err;
  // The reader threads write the two texts here, so they may be read only after joinReaders.
  ToolRun run;
  std::thread outputReader;
  std::thread errorReader;
  // Signalled by a fault-injected tool that is to be killed (killThisProcess).
  Handle killRequest;
  std::chrono::steady_clock::time_point started;
  std::optional<int> killAfterMilliseconds;
  bool finished = false;

  // Waits for the readers, which end with the child's last handle on the pipes.
  void joinReaders() {
    if (outputReader.joinable()) outputReader.join();
    if (errorReader.joinable()) errorReader.join();
  }
};

StartedTool::StartedTool(const std::string& binary, const std::vector<std::string>& arguments,
                         const ToolOptions& options, const std::string& programName)
    : process_(std::make_unique<Process>()) {
  // Options that cannot be honoured are refused before anything starts, so that no test passes
  // without the condition it asked for.
  if (options.runAs) throw std::runtime_error("Windows has no user to run the tool as instead of the caller");
  if (options.processLimit) throw std::runtime_error("Windows has no limit on a user's processes to set");
  if (!options.standardOutput.empty()) throw std::runtime_error("Windows has no device whose writes all fail");
  if (options.standardOutputReaderGone) throw std::runtime_error("Windows has no SIGPIPE to test");
  const std::wstring application = std::filesystem::absolute(std::filesystem::path(wide(binary))).wstring();
  // The file to run is passed separately, so programName changes argv[0] alone.
  std::wstring commandLine = quotedWord(programName.empty() ? application : wide(programName));
  for (const std::string& argument : arguments) commandLine += L" " + quotedWord(wide(argument));
  Process& child = *process_;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  *child.killRequest.out() = ::CreateEventW(&inheritable, FALSE, FALSE, nullptr);
  if (child.killRequest.get() == nullptr) throw std::runtime_error("CreateEventW failed");
  std::vector<std::pair<std::string, std::string>> environmentChanges = options.environment;
  // An inherited handle has the same value in the child, so its number as text is enough for the
  // tool to find the event.
  environmentChanges.emplace_back(killRequestVariable,
                                  std::to_string(reinterpret_cast<std::uintptr_t>(child.killRequest.get())));
  std::wstring environment = environmentBlock(environmentChanges);
  const std::wstring workingDirectory = options.workingDirectory.wstring();

  // Reading from NUL ends at once, so a tool that reads standard input does not wait for the
  // test's console.
  Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                             0, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = child.out.write.get();
  startup.hStdError = child.err.write.get();
  PROCESS_INFORMATION process{};
  // Wine now and then fails to start a process with ERROR_INTERNAL_ERROR while
  // many start and end at once, as in the crash tests; the tool never ran then,
  // so starting it again tests the same thing.
  for (int attempt = 1;; ++attempt) {
    // Inheritance must be on (TRUE), or the child would have neither the pipes nor the event.
    // CreateProcessW may write into the command line, hence the mutable buffer.
    if (::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                         environment.data(), workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup,
                         &process))
      break;
    const DWORD error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == 5)
      throw std::runtime_error("CreateProcessW failed for " + binary + " with error " + std::to_string(error));
    ::Sleep(200);
  }
  *child.process.out() = process.hProcess;
  *child.thread.out() = process.hThread;
  // Taken after the retries, so their pauses do not count towards the time limit.
  child.started = std::chrono::steady_clock::now();
  child.killAfterMilliseconds = options.killAfterMilliseconds;
  // Only the child may hold the write ends now, so that reading ends with it.
  child.out.write.reset();
  child.err.write.reset();
  // With a thread for each pipe, a tool that fills one is not held up while the other is read. The
  // captured reference is to the heap object, which outlives this constructor.
  child.errorReader = std::thread([&child] { readAll(child.err.read.get(), child.run.errorOutput); });
  child.outputReader = std::thread([&child] { readAll(child.out.read.get(), child.run.output); });
}

StartedTool::~StartedTool() {
  if (process_->finished) return;
  ::TerminateProcess(process_->process.get(), killedStatus);
  ::WaitForSingleObject(process_->process.get(), INFINITE);
  // Destroying a std::thread that is still joinable would end the test program.
  process_->joinReaders();
}

ToolRun StartedTool::finish() {
  Process& child = *process_;
  if (child.finished) throw std::logic_error("StartedTool::finish called twice");
  child.finished = true;
  DWORD timeout = INFINITE;
  if (child.killAfterMilliseconds) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - child.started).count();
    // The clamp matters because DWORD is unsigned: 100 - 250 would turn into a wait of weeks
    // instead of none.
    timeout = static_cast<DWORD>(std::max<long long>(0, *child.killAfterMilliseconds - elapsed));
  }
  const HANDLE awaited[] = {child.process.get(), child.killRequest.get()};
  // When both are signalled the lower index is reported, so a tool that has already ended keeps
  // its own status. Every other result, be it the event, the time limit or a failed wait, leads to
  // termination.
  if (::WaitForMultipleObjects(2, awaited, FALSE, timeout) != WAIT_OBJECT_0) {
    ::TerminateProcess(child.process.get(), killedStatus);
    ::WaitForSingleObject(child.process.get(), INFINITE);
  }
  child.joinReaders();
  DWORD exitCode = 0;
  ::GetExitCodeProcess(child.process.get(), &exitCode);
  // TerminateProcess made killedStatus the exit code, so a killed tool needs no conversion here.
  child.run.exitStatus = static_cast<int>(exitCode);
  return std::move(child.run);
}

void giveTreeTo(const std::filesystem::path&, std::pair<UserId, GroupId>) {
  throw std::runtime_error("Windows has no numeric owners to hand files to; skip where canRunAsOtherUser is false");
}

bool runningAsRoot() { return false; }

std::pair<UserId, GroupId> unprivilegedUser() {
  throw std::runtime_error("Windows has no user nobody; skip where canRunAsOtherUser is false");
}

}  // namespace mcmerge::test
