#pragma once

// The part of native::flushEachOnItsOwn that is the same on every system.

#include <cstddef>
#include <span>
#include <system_error>

#include "fs/calls_in_flight.h"
#include "fs/native_file.h"

namespace mcmerge::fs::native {

/// The system's flush of one open file, the fault seam already asked.
using FlushWithoutAsking = std::error_code (*)(const FileHandle& file);

/// Asks the fault seam for the "fsync" of each of `files` in the group's
/// order, up to the first it fails, so that a test's counted rule hits the
/// same file every time; then issues the system's flushes of the files before
/// that one through `inFlight`, all at once. `failed` is the first file in the
/// group's order whose flush failed, by the seam or by the system.
std::error_code flushEachInFlight(std::span<const FileToFlush> files, CallsInFlight& inFlight, std::size_t& failed,
                                  FlushWithoutAsking flush);

}  // namespace mcmerge::fs::native
