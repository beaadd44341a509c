#pragma once

#include <string>
#include <string_view>

namespace mcmerge {

/// `text` as a JSON string, quotes included: the quote, the backslash and
/// every control character escaped, and every byte that is not part of
/// well-formed UTF-8 written as U+FFFD, since JSON text is Unicode and a file
/// name need not be.
std::string jsonString(std::string_view text);

}  // namespace mcmerge
