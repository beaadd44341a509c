#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "scoped_temp_dir.h"
#include "tool_run.h"

namespace mcmerge::test {

/// The fault-injected tool held at one file-system call, so that a test can
/// look at the directories (or start a second run) while it waits there, and
/// then let it go on. The signal file of the pause lives outside the test's
/// own directories, so that their trees leave it out.
class PausedTool {
 public:
  /// Starts the tool with the fault plan "`callRule`=PAUSE <signal file>"
  /// (`callRule` as "rename@/in/#2") and waits, for at most a minute, until it
  /// holds at that call.
  PausedTool(const std::vector<std::string>& arguments, const std::string& callRule);

  /// Whether the tool came to the call and holds there.
  bool holds() const { return holds_; }

  /// Lets the tool go on and waits for its end, as StartedTool::finish.
  ToolRun finish();

 private:
  ScopedTempDir signals_;
  std::filesystem::path pauseSignal_;
  StartedTool tool_;
  bool holds_;
};

}  // namespace mcmerge::test
