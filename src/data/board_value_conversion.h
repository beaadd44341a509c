#pragma once

namespace mcmerge {

/// Converts one token as strtof does in the C locale: leading white space
/// skipped, the longest number taken, the rest ignored. Returns false when no
/// number begins the token, the value is out of single-precision range, or it
/// is not finite (any spelling of not-a-number or infinity): a summary has no
/// room for those, so they count as values that cannot be read.
bool convertBoardValue(const char* token, float& value);

}  // namespace mcmerge
