#pragma once

namespace mcmerge {

/// Converts one token as strtof does in the C locale: leading white space
/// skipped, the longest number taken, the rest ignored. Returns false when no
/// number begins the token, the value is out of single-precision range, or it
/// is not finite (any spelling of not-a-number or infinity): a summary has no
/// room for those, so they count as values that cannot be read.
bool convertBoardValue(const char* token, float& value);

/// Reads the short plain decimal that starts the text from `begin` to `end`: an
/// optional minus, then at most seven digits with at most one point among them.
/// Returns where it ends, with the value strtof gives for it in `value`; or
/// nullptr when the text starts otherwise, for convertBoardValue to decide.
/// It is the token's value only when nothing but white space follows: an
/// exponent or more digits would change it.
const char* readShortDecimal(const char* begin, const char* end, float& value);

}  // namespace mcmerge
