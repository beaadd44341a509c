// Reads a data file from memory into the statistics of a summary and checks
// what must hold of any input: the values are those of the plain reading
// (whole tokens through strtof), the counts agree, the histogram adds up, and
// the summary line keeps its form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/board_statistics.h"
#include "data/board_value_reader.h"
#include "data/summary_line.h"
#include "reference_board_reader.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  mcmerge::BoardStatistics statistics;
  const mcmerge::ReadOutcome outcome =
      mcmerge::readBoardValues(content, [&](float value) { statistics.addBoardValue(value); });

  check(outcome.valuesAccepted == statistics.boardCount);
  check(statistics.values.size() == statistics.boardCount);
  std::uint64_t binned = 0;
  for (const std::uint64_t count : statistics.histogram) binned += count;
  check(binned == statistics.boardCount);

  const std::vector<float> expected = mcmerge::test::referenceBoardValues(content);
  check(expected.size() == statistics.values.size());
  for (std::size_t i = 0; i < expected.size(); ++i) check(mcmerge::test::sameFloat(expected[i], statistics.values[i]));

  const float average = statistics.average();
  const float deviation = statistics.standardDeviation();
  const std::string line = mcmerge::formatSummaryLine(statistics, average, deviation);
  check(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0);
  std::size_t commas = 0;
  for (const char c : line) commas += c == ',' ? 1 : 0;
  check(commas == 23);
  check(line.rfind(std::to_string(statistics.boardCount) + ",", 0) == 0);
  return 0;
}
