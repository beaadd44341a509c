// The tool as shipped, but with its file-system calls failing as the
// MCMERGE_FAULTS environment variable asks (see fault_plan.h).

#include <signal.h>

#include <cstdlib>
#include <iostream>

#include "cli/run_program.h"
#include "fault_plan.h"
#include "fs/fault_seam.h"

int main(int argc, char** argv) {
  const char* planText = std::getenv("MCMERGE_FAULTS");
  if (planText != nullptr) {
    static mcmerge::test::FaultPlan plan(planText);
    mcmerge::fs::setFaultHook([](std::string_view call, const std::filesystem::path& path) {
      std::error_code error = plan.decide(call, path);
      if (plan.killRequested()) ::raise(SIGKILL);
      return error;
    });
  }
  return mcmerge::runProgram(argc, argv);
}
