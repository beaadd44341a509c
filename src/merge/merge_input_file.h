#pragma once

#include <filesystem>

namespace mcmerge {

/// Merges one regular file of the input directory: reports it, skips it when its
/// name is not a data file name (returns false), backs it up when a backup
/// directory is set, moves a data file into the merge directory without ever
/// replacing a file there (raising its package number when its name is taken),
/// and schedules its kiln run's summary. Returns true for an accepted file,
/// which the caller removes from the input directory if it is still there.
bool mergeInputFile(const std::filesystem::path& file);

}  // namespace mcmerge
