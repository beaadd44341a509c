/*
 * Keeps one process-wide RunSettings, built on first call, shared by reference.
 */
#include "cli/run_settings.h"

namespace mcmerge {

RunSettings& runSettings() {
  static RunSettings settings;
  return settings;
}

}  // namespace mcmerge
