/*
 * Reads the data files of one kiln run into package rows and works out which packages had their
 * number raised. readPackages gathers the package numbers of the run first, then has readPackage
 * fill a row per file and raisedFrom look for its origin among those numbers. Failures end up in
 * the row's problem text, and the remaining files are still read.
 */
#include "report/package_reading.h"

#include <algorithm>

#include "core/board_file_reading.h"
#include "data/board_statistics.h"
#include "fs/fs_error.h"
#include "fs/fs_ops.h"

namespace mcmerge {
namespace {

constexpr std::uint64_t raiseStep = 200;
constexpr std::uint64_t raiseSteps = 4;

SummaryRecord figuresOf(const BoardStatistics& statistics) {
  SummaryRecord figures;
  figures.boardCount = statistics.boardCount;
  figures.histogram = statistics.histogram;
  figures.average = statistics.average();
  figures.standardDeviation = statistics.standardDeviation();
  figures.sum = statistics.sum;
  figures.sumOfSquares = statistics.sumOfSquares;
  return figures;
}

PackageRow readPackage(const std::filesystem::path& directory, const DataFileName& file) {
  PackageRow row;
  row.package = file.package();
  row.fileName = file.text();
  const std::filesystem::path path = directory / file;
  fs::InputFile input(path);
  if (input.openError()) {
    // A directory or a FIFO under a data file name is passed over by the
    // rebuild; the report lists it, so that no name of the run goes unseen.
    row.problem = fs::fileSystemErrorText("read", input.openError(), {path});
    row.systemFailure = true;
    // The figures stay nothing here, which tells a file that could not be opened from one that
    // opened but gave no boards.
    return row;
  }
  BoardStatistics statistics;
  const BoardFileReading reading = readBoardFile(input, [&](float value) { statistics.addBoardValue(value); });
  // Set before the outcome is looked at, so a reading that broke off keeps the figures of the
  // boards before the break.
  row.figures = figuresOf(statistics);
  if (reading.readError) {
    row.problem = "only the boards before a failed read: ";
    row.problem += fs::fileSystemErrorText("read", reading.readError, {path});
    row.systemFailure = true;
  } else if (reading.values.end == ReadEnd::unreadableValue) {
    row.problem = "stopped at a value that cannot be read; the boards before it are shown, the rest of the file "
                  "was skipped";
  }
  return row;
}

}  // namespace

std::optional<std::uint64_t> raisedFrom(std::uint64_t package, const std::vector<std::uint64_t>& packages) {
  for (std::uint64_t steps = raiseSteps; steps >= 1; --steps) {
    // Keeps the unsigned subtraction from wrapping and rules out package 0 as an origin. Package
    // 812 in a run that holds 212 and 412 is tried against 12 first, then 212, which is returned
    // before 412 is reached.
    if (package <= steps * raiseStep) continue;
    const std::uint64_t origin = package - steps * raiseStep;
    if (std::find(packages.begin(), packages.end(), origin) != packages.end()) return origin;
  }
  return std::nullopt;
}

std::vector<PackageRow> readPackages(const std::filesystem::path& directory, const std::vector<DataFileName>& files) {
  std::vector<std::uint64_t> packages;
  for (const DataFileName& file : files)
    if (!file.isSummary()) packages.push_back(file.package());
  std::vector<PackageRow> rows;
  for (const DataFileName& file : files) {
    if (file.isSummary()) continue;
    // The reference is used only until the next emplace_back, which may move the rows.
    PackageRow& row = rows.emplace_back(readPackage(directory, file));
    row.raisedFrom = raisedFrom(row.package, packages);
  }
  return rows;
}

}  // namespace mcmerge
