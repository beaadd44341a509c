#pragma once

#include <filesystem>
#include <vector>

#include "data/data_file_name.h"
#include "report/package_row.h"

namespace mcmerge {

/// The packages of one kiln run, `files` its data file names in ascending
/// order as the merge directory's index gives them (the summary's passed
/// over), each read from `directory` by the reading mcmerge's rebuild uses:
/// the same values in the same order, in single precision. A file read up to
/// a value that cannot be read keeps the figures of what was read and says
/// so; one the system cannot read, or that is no regular file, has no
/// figures and says why. Raises nothing for a file's own failures.
std::vector<PackageRow> readPackages(const std::filesystem::path& directory, const std::vector<DataFileName>& files);

/// The package `package` was raised from, among the `packages` of its run:
/// the one 800, 600, 400 or 200 below it that the run holds, the farthest
/// first, as every raise starts from the meter's own number. Of two packages
/// 200 apart the lower is taken for the meter's own, so a raise that wrapped
/// past 999 (900 to 100) is not recognised, and in a run of more than 200
/// packages the meter's own numbers can look raised: the report cannot tell
/// them apart.
std::optional<std::uint64_t> raisedFrom(std::uint64_t package, const std::vector<std::uint64_t>& packages);

}  // namespace mcmerge
