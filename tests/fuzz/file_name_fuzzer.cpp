// The data file name test against the pattern it stands for, and the name
// parsed from a valid one composed back into the same name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "data/data_file_name.h"

namespace {

// Aborting makes the fuzzer keep the input as a crash, and unlike assert it also works in builds
// with NDEBUG.
void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the pattern is compiled once and not for every input.
  static const std::regex pattern(R"((\d)_(\d{3})(\d{3})\.mc)");
  const std::string name(reinterpret_cast<const char*>(data), size);
  const bool valid = mcmerge::isDataFileName(name);
  // regex_match needs the whole name to fit, so extra bytes before or after a good name must be
  // refused too.
  check(valid == std::regex_match(name, pattern));
  const std::optional<mcmerge::DataFileName> parsed = mcmerge::DataFileName::parse(name);
  check(parsed.has_value() == valid);
  // From here on the name has exactly 11 characters, which the fixed offsets below rely on: in
  // 1_234567.mc offset 5 starts the package, 567.
  if (!parsed) return 0;
  check(parsed->text() == name);
  const mcmerge::DataFileName composed(parsed->kilnRun(), parsed->package());
  check(composed == *parsed && composed.text() == name);
  check(composed.describe() == parsed->describe());
  check(parsed->isSummary() == (name.compare(5, 3, "000") == 0));
  check(parsed->packageDigits() == name.substr(5, 3));
  const mcmerge::DataFileName summary = parsed->summary();
  check(summary.text() == name.substr(0, 5) + "000.mc");
  check(summary.kilnRun() == parsed->kilnRun() && summary.package() == 0);
  // For a name that is itself a summary, both sides of the second comparison are false.
  check(!(summary < summary) && (summary < *parsed) == (summary.text() < name));
  check((std::filesystem::path("/merge") / *parsed).filename().string() == name);
  return 0;
}
