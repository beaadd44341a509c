// The tool as shipped, but with its file-system calls failing as the
// MCMERGE_FAULTS environment variable asks (see fault_plan.h).

#include <cstdlib>

#include "cli/run_program.h"
#include "cli/wide_command_line.h"
#include "fault_plan.h"
#include "fs/fault_seam.h"

namespace {

void installFaultPlan() {
  const char* planText = std::getenv("MCMERGE_FAULTS");
  if (planText == nullptr) return;
  static mcmerge::test::FaultPlan plan(planText);
  mcmerge::fs::setFaultHook([](std::string_view call, const std::filesystem::path& path) {
    std::error_code error = plan.decide(call, path);
    if (plan.killRequested()) mcmerge::test::killThisProcess();
    return error;
  });
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  installFaultPlan();
  return mcmerge::runProgramWide(argc, argv);
}
#else
int main(int argc, char** argv) {
  installFaultPlan();
  return mcmerge::runProgram(argc, argv);
}
#endif
