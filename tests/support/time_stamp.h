#pragma once

#include <ctime>
#include <string>

namespace mcmerge::test {

/// The stamp the tool makes of a start time: the local time as "%Y-%m-%d-%H-%M".
inline std::string timeStampAt(std::time_t time) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &time);
#else
  localtime_r(&time, &local);
#endif
  char text[50];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d-%H-%M", &local));
}

/// The stamp of now, as the tool makes it of its start.
inline std::string localTimeStamp() { return timeStampAt(std::time(nullptr)); }

}  // namespace mcmerge::test
