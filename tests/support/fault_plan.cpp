/*
 * Turns a text of rules into faults on chosen file-system calls. The constructor parses the rules
 * once; decide is then asked about each call, counts it against the rules and either returns an
 * error, acts on a file, waits, or sets the kill flag. It does not end the process itself: the
 * caller reads the flag after each decision and calls killThisProcess. The counters and the flag
 * are changed without a lock here, so callers on several threads must take turns.
 */
#include "fault_plan.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <signal.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

namespace mcmerge::test {
namespace {

// Rules use names because the numbers differ between platforms. An unknown name raises, so a
// misspelt rule stops the run instead of never firing.
int errorNumberNamed(const std::string& name) {
  static const std::map<std::string, int> numbers = {
      {"EACCES", EACCES}, {"EEXIST", EEXIST}, {"EIO", EIO},         {"EISDIR", EISDIR}, {"ENOENT", ENOENT},
      {"ENOSPC", ENOSPC}, {"EPERM", EPERM},   {"EROFS", EROFS},     {"EXDEV", EXDEV},   {"EMFILE", EMFILE},
      {"ENOTDIR", ENOTDIR}, {"EINVAL", EINVAL}, {"ELOOP", ELOOP},     {"EAGAIN", EAGAIN}, {"ENOLCK", ENOLCK},
      {"EOPNOTSUPP", EOPNOTSUPP},
#ifdef EDQUOT  // there are no disk quotas in Windows' C library
      {"EDQUOT", EDQUOT},
#endif
  };
  const auto found = numbers.find(name);
  if (found == numbers.end()) throw std::invalid_argument("unknown error name " + name);
  return found->second;
}

}  // namespace

// Rules are parted by semicolons and read call@path#n=action, with path and n optional:
// "fsync@merge#2=EIO" fails the second fsync whose path contains "merge".
FaultPlan::FaultPlan(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string ruleText(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Empty pieces are skipped, so a trailing semicolon does no harm.
    if (ruleText.empty()) continue;

    const std::size_t equals = ruleText.find('=');
    if (equals == std::string::npos) throw std::invalid_argument("no action in fault rule " + ruleText);
    std::string target = ruleText.substr(0, equals);
    const std::string action = ruleText.substr(equals + 1);
    Rule rule;
    // The count is cut off before the path is looked for; otherwise "#2" would end up in the path
    // part.
    if (const std::size_t hash = target.find('#'); hash != std::string::npos) {
      rule.nth = std::stoull(target.substr(hash + 1));
      target.erase(hash);
    }
    if (const std::size_t at = target.find('@'); at != std::string::npos) {
      rule.pathPart = target.substr(at + 1);
      target.erase(at);
    }
    rule.call = target;
    if (action == "KILL") {
      rule.action = Rule::Action::kill;
    } else if (action.starts_with("KILL ")) {
      rule.action = Rule::Action::kill;
      rule.holdBeforeKill = std::chrono::milliseconds(std::stoll(action.substr(5)));
    } else if (action.starts_with("GROW ")) {
      rule.action = Rule::Action::grow;
      rule.effectPath = action.substr(5);
    } else if (action.starts_with("PLANT ")) {
      rule.action = Rule::Action::plant;
      rule.effectPath = action.substr(6);
    } else if (action.starts_with("PAUSE ")) {
      rule.action = Rule::Action::pause;
      rule.effectPath = action.substr(6);
    } else {
      // Whatever is no action word must be an error name.
      rule.errorNumber = errorNumberNamed(action);
    }
    rules_.push_back(std::move(rule));
  }
}

std::error_code FaultPlan::decide(std::string_view call, const std::filesystem::path& path) {
  // Reset on each call, so the flag speaks of the latest decision only.
  killRequested_ = false;
  std::error_code decision;
  bool decided = false;
  // Every rule counts every call it matches, so "#n" means the nth such call
  // whatever the rules before it answered; the first rule that fires decides.
  for (Rule& rule : rules_) {
    const bool flush = call == "fsync" || call == "syncfs";
    // "flush" stands for either way of flushing, so a rule need not know which one a run uses.
    if (rule.call != "*" && rule.call != call && !(rule.call == "flush" && flush)) continue;
    // The generic form has forward slashes on Windows too, so one rule text serves both systems.
    if (!rule.pathPart.empty() && path.generic_string().find(rule.pathPart) == std::string::npos) continue;
    ++rule.seen;
    // The count was raised just before, so n starts at 1; a rule without n fires on every match
    // unless an earlier rule has decided.
    if (decided || (rule.nth && *rule.nth != rule.seen)) continue;
    decided = true;
    switch (rule.action) {
      case Rule::Action::fail:
        decision = {rule.errorNumber, std::generic_category()};
        break;
      case Rule::Action::kill:
        std::this_thread::sleep_for(rule.holdBeforeKill);
        killRequested_ = true;
        break;
      case Rule::Action::grow:
        // Like plant and pause, this leaves the decision empty: no error is returned for the call.
        std::ofstream(rule.effectPath, std::ios::app | std::ios::binary) << grownText;
        break;
      case Rule::Action::plant: {
        std::filesystem::path written = rule.effectPath;
        written += ".planting";
        std::ofstream(written, std::ios::binary) << plantedText;
        // Written under another name and renamed, so nobody sees the planted file half written.
        std::filesystem::rename(written, rule.effectPath);
        break;
      }
      case Rule::Action::pause:
        // The file's appearance tells the test that the call was reached; the run goes on once the
        // test removes it.
        std::ofstream(rule.effectPath, std::ios::binary).close();
        while (std::filesystem::exists(rule.effectPath)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
    }
  }
  return decision;
}

// Reads an optional "whole seconds" and an optional shift: "whole seconds, behind 3600" sets the
// flag and a shift of -3600 seconds.
fs::ReportedTimes reportedTimesFrom(std::string_view text) {
  fs::ReportedTimes times;
  constexpr std::string_view wholeSeconds = "whole seconds";
  if (text.starts_with(wholeSeconds)) {
    times.wholeSeconds = true;
    text.remove_prefix(wholeSeconds.size());
    if (text.starts_with(", ")) text.remove_prefix(2);
  }
  if (text.empty()) return times;
  const bool ahead = text.starts_with("ahead ");
  if (!ahead && !text.starts_with("behind ")) throw std::invalid_argument("unknown file times " + std::string(text));
  const std::string seconds(text.substr(text.find(' ') + 1));
  std::size_t used = 0;
  const long long count = std::stoll(seconds, &used);
  // stoll stops at the first odd character, so "10x" is caught by the length used; a sign is
  // refused because the word gives the direction.
  if (used != seconds.size() || count < 0) throw std::invalid_argument("unknown file times " + std::string(text));
  times.shift = std::chrono::seconds(ahead ? count : -count);
  return times;
}

// Ends the process with no destructors run and no stream buffers written, as a crash would.
void killThisProcess() {
#ifdef _WIN32
  // Under Wine, a process that ends itself from one of its later threads while
  // another thread starts or ends can report status 0 instead of the one
  // asked for, or linger with a thread that never ends. Ended from outside,
  // the process goes as a crash would; its threads that make file-system calls
  // meanwhile wait on the fault hook's lock, which this thread holds.
  if (const char* request = std::getenv(killRequestVariable)) {
    // The variable carries an event handle as a decimal number, which is valid only if this
    // process inherited that handle.
    const auto event = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(request)));
    // Once the event is set, this thread waits to be ended from outside; if setting it fails, the
    // process ends itself below.
    if (::SetEvent(event)) ::Sleep(INFINITE);
  }
  ::TerminateProcess(::GetCurrentProcess(), killedStatus);
#else
  ::raise(SIGKILL);
#endif
}

}  // namespace mcmerge::test
