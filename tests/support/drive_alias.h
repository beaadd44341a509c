#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mcmerge::test {

/// A second path to the existing `directory` through another drive letter, as
/// a mapped network drive or `subst` give in the field: two texts that share
/// nothing a comparison of names could see. Gives nothing, and says why in
/// `whyNot`, where the system has no such second path for a test to use.
#ifdef _WIN32
std::optional<std::filesystem::path> pathThroughAnotherDrive(const std::filesystem::path& directory,
                                                             std::string& whyNot);
#else
inline std::optional<std::filesystem::path> pathThroughAnotherDrive(const std::filesystem::path&,
                                                                    std::string& whyNot) {
  whyNot = "drive letters are Windows' own";
  return std::nullopt;
}
#endif

}  // namespace mcmerge::test
