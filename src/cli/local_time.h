#pragma once

#include <string>

namespace mcmerge {

/// The clock's time now, in local time, written by std::strftime's `format`.
std::string localTimeNow(const char* format);

}  // namespace mcmerge
