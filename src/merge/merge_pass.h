#pragma once

namespace mcmerge {

/// The whole work of a run, in four phases: merge every regular file of the
/// input directory, remove the accepted files still there, rebuild every
/// scheduled summary, print the report. Raises on the first failure; what was
/// done until then stays done.
void runMergePass();

}  // namespace mcmerge
