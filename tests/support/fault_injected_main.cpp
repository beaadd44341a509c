// The tool (or, built with MCMERGE_FAULT_INJECTED_REPORT, the report) as
// shipped, but with its file-system calls failing as the
// MCMERGE_FAULTS environment variable asks, and its file systems showing
// their times as MCMERGE_FILE_TIMES asks (see fault_plan.h). When
// MCMERGE_FAULT_TALLY names a file, the number of file-system calls the run
// made is written there at its end, so a test can spread crashes over a whole run.
// When MCMERGE_PEAK_MEMORY_REPORT names a file, the largest resident set of the
// run in kB is written there: the process's own high-water mark, which unlike
// the rusage a parent sees leaves out the image of the process that forked it.

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first: psapi.h builds on its types.
#include <psapi.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "cli/report_program.h"
#include "cli/run_program.h"
#include "cli/wide_command_line.h"
#include "fault_plan.h"
#include "fs/fault_seam.h"

namespace {

#if defined(_WIN32) && defined(MCMERGE_FAULT_INJECTED_REPORT)
constexpr auto programWide = mcmerge::runReportProgramWide;
#elif defined(_WIN32)
constexpr auto programWide = mcmerge::runProgramWide;
#elif defined(MCMERGE_FAULT_INJECTED_REPORT)
constexpr auto program = mcmerge::runReportProgram;
#else
constexpr auto program = mcmerge::runProgram;
#endif

std::uint64_t callsSeen = 0;

void installFaultHook() {
  if (const char* times = std::getenv(mcmerge::test::reportedTimesVariable))
    mcmerge::fs::setReportedTimes(mcmerge::test::reportedTimesFrom(times));
  const char* planText = std::getenv("MCMERGE_FAULTS");
  if (planText == nullptr && std::getenv("MCMERGE_FAULT_TALLY") == nullptr) return;
  static mcmerge::test::FaultPlan plan(planText != nullptr ? planText : "");
  mcmerge::fs::setFaultHook([](std::string_view call, const std::filesystem::path& path) {
    // Flushes run on a thread of their own: one call at a time counts and decides.
    static std::mutex oneCallAtATime;
    const std::lock_guard<std::mutex> lock(oneCallAtATime);
    ++callsSeen;
    std::error_code error = plan.decide(call, path);
    if (plan.killRequested()) mcmerge::test::killThisProcess();
    return error;
  });
}

#ifdef _WIN32
// The peak working set: the part of the process that was in memory at once.
std::string peakResidentKilobytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return "unknown";
  return std::to_string(counters.PeakWorkingSetSize / 1024);
}
#else
std::string peakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 6));
  }
  return "unknown";
}
#endif

void reportAfterTheRun() {
  if (const char* tallyPath = std::getenv("MCMERGE_FAULT_TALLY")) std::ofstream(tallyPath) << callsSeen << '\n';
  if (const char* memoryPath = std::getenv("MCMERGE_PEAK_MEMORY_REPORT")) {
    std::ofstream(memoryPath) << peakResidentKilobytes() << '\n';
  }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  installFaultHook();
  const int status = programWide(argc, argv);
  reportAfterTheRun();
  return status;
}
#else
int main(int argc, char** argv) {
  installFaultHook();
  const int status = program(argc, argv);
  reportAfterTheRun();
  return status;
}
#endif
