#include "data/board_value_conversion.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace mcmerge {

bool convertBoardValue(const char* token, float& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtof(token, &end);
  return end != token && errno != ERANGE && std::isfinite(value);
}

}  // namespace mcmerge
