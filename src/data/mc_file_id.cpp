/*
 * Reads the identity of a data file from the last component of its path, or composes a name from
 * numbers. fromPath and parse both test the name with isDataFileName, but fromPath answers a
 * foreign name with nothing where parse throws. Only an accepted name goes on to
 * numbersOfDataFileName, which cuts it at fixed positions.
 */
#include "data/mc_file_id.h"

#include <cstdio>
#include <stdexcept>

#include "fs/path_text.h"

namespace mcmerge {
namespace {

constexpr std::string_view extension = ".mc";
constexpr std::size_t dataFileNameLength = 11;  // K_RRRPPP.mc

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::uint64_t decimalValue(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

}  // namespace

bool isDataFileName(std::string_view name) {
  if (name.size() != dataFileNameLength) return false;
  if (!isAsciiDigit(name[0]) || name[1] != '_') return false;
  for (std::size_t i = 2; i < 8; ++i) {
    if (!isAsciiDigit(name[i])) return false;
  }
  return name.substr(8) == extension;
}

// Repeats no check: on a name too short for these positions substr throws std::out_of_range, and
// characters other than digits give meaningless numbers.
DataFileNumbers numbersOfDataFileName(std::string_view name) {
  return {decimalValue(name.substr(0, 1)), decimalValue(name.substr(2, 3)), decimalValue(name.substr(5, 3))};
}

McFileId::McFileId(const std::filesystem::path& filePath) { parse(filePath); }

McFileId::McFileId(std::uint64_t kilnNumber, std::uint64_t runNumber, std::uint64_t packageNumber)
    : kiln(kilnNumber), run(runNumber), package(packageNumber) {
  // Three numbers of up to 20 digits, the underscore, ".mc" and the ending NUL take at most 65
  // characters.
  char name[80];
  std::snprintf(name, sizeof name, "%llu_%03llu%03llu.mc", static_cast<unsigned long long>(kiln),
                static_cast<unsigned long long>(run), static_cast<unsigned long long>(package));
  path = fs::fromNarrow(name);
}

std::optional<McFileId> McFileId::fromPath(const std::filesystem::path& filePath) {
  if (!isDataFileName(fs::narrow(filePath.filename()))) return std::nullopt;
  return McFileId(filePath);
}

void McFileId::parse(const std::filesystem::path& filePath) {
  path = filePath;
  // Cleared before the name is judged, so a throw cannot leave the numbers of an earlier parse
  // beside the new path.
  kiln = run = package = 0;
  const std::string name = fs::narrow(path.filename());
  if (!isDataFileName(name)) throw std::invalid_argument(name + " is not a valid .mc file");
  const DataFileNumbers numbers = numbersOfDataFileName(name);
  kiln = numbers.kiln;
  run = numbers.run;
  package = numbers.package;
}

McFileId McFileId::summaryId() const { return McFileId(kiln, run, 0); }

std::string McFileId::describe() const {
  return "kiln=" + std::to_string(kiln) + ", run=" + std::to_string(run) + ", pkg=" + std::to_string(package);
}

// Two files of the same name in different directories are equivalent here, so an ordered set keeps
// only one of them.
bool McFileId::operator<(const McFileId& other) const { return path.filename() < other.path.filename(); }

}  // namespace mcmerge
