#include "data/summary_line.h"

#include <cstdio>

namespace mcmerge {
namespace {

void appendFormatted(std::string& line, const char* format, auto value) {
  char field[512];  // wide enough for the integer digits of any float
  const int length = std::snprintf(field, sizeof field, format, value);
  line.append(field, static_cast<std::size_t>(length));
}

}  // namespace

std::string formatSummaryLine(const BoardStatistics& statistics, float average, float standardDeviation) {
  std::string line = std::to_string(statistics.boardCount);
  for (const std::uint64_t count : statistics.histogram) {
    appendFormatted(line, ",%04llu", static_cast<unsigned long long>(count));
  }
  line += ",000,000";
  for (const float value : {standardDeviation, average, statistics.sum, statistics.sumOfSquares}) {
    appendFormatted(line, ",%.6f", static_cast<double>(value));
  }
  // CR LF on every platform: that is the file format the readers of these files expect.
  line += "\r\n";
  return line;
}

}  // namespace mcmerge
