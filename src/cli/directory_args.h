#pragma once

#include <string>

namespace mcmerge {

/// Replaces every "TIMESTAMP" and then every "YEAR" in `text` (case-sensitive,
/// also inside longer words) by the run's time and year stamps.
std::string expandPlaceholders(const std::string& text);

enum class MayCreate { no, yes };

/// Makes sure `directoryField` names a directory, creating it with every missing
/// level when `mayCreate` allows, and replaces it by its canonical form. Prints
/// its progress; raises on failure, leaving the field as it was.
void validateDirectory(std::string& directoryField, MayCreate mayCreate);

}  // namespace mcmerge
