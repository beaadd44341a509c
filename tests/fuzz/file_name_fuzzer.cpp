// The data file name test against the pattern it stands for, and the identity
// parsed from a valid name composed back into the same name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>

#include "data/mc_file_id.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::regex pattern(R"((\d)_(\d{3})(\d{3})\.mc)");
  const std::string name(reinterpret_cast<const char*>(data), size);
  const bool valid = mcmerge::isDataFileName(name);
  check(valid == std::regex_match(name, pattern));

  // A name the file system can hold as one component.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return 0;
  const std::filesystem::path path = std::filesystem::path("/merge") / name;
  if (!valid) {
    try {
      mcmerge::McFileId id(path);
      check(false);
    } catch (const std::invalid_argument&) {
    }
    return 0;
  }
  const mcmerge::McFileId id(path);
  check(id.path == path);
  const mcmerge::McFileId composed(id.kiln, id.run, id.package);
  check(composed.path.filename().string() == name);
  check(composed.describe() == id.describe());
  check(id.isSummary() == (name.compare(5, 3, "000") == 0));
  const mcmerge::McFileId summary = id.summaryId();
  check(summary.path.string() == name.substr(0, 5) + "000.mc");
  check(summary.kiln == id.kiln && summary.run == id.run && summary.package == 0);
  check(!(summary < summary) && (summary < id) == (summary.path.string() < name));
  return 0;
}
