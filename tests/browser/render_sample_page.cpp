// Writes the report page of a small, made-up archive to the path given, for the
// browser test: two kilns with several runs, one summary that did not parse and
// a kiln run whose figures the test knows by heart (kiln 1, run 43: 412 boards,
// average 15.37 %, 17 boards at or above 19 %, so 4.1 % wet).

#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include "fs/fs_ops.h"
#include "report/html_page.h"

namespace mcmerge {
namespace {

std::string summaryName(std::uint64_t kiln, std::uint64_t run) {
  char name[32];
  std::snprintf(name, sizeof name, "%llu_%03llu000.mc", static_cast<unsigned long long>(kiln),
                static_cast<unsigned long long>(run));
  return name;
}

KilnRunRow rowOf(std::uint64_t kiln, std::uint64_t run, const MoistureHistogram& histogram, double average,
                 double deviation) {
  SummaryRecord summary;
  summary.histogram = histogram;
  for (const std::uint64_t boards : histogram) summary.boardCount += boards;
  summary.average = average;
  summary.standardDeviation = deviation;
  const auto boards = static_cast<double>(summary.boardCount);
  summary.sum = average * boards;
  summary.sumOfSquares = boards * (deviation * deviation + average * average);
  return {kiln, run, summaryName(kiln, run), summary, ""};
}

// A run of `boards` boards whose moisture is spread normally: a kiln run as the
// meters see it, with a tail of wet boards when the run was cut short.
KilnRunRow normalRun(std::uint64_t kiln, std::uint64_t run, double boards, double average, double deviation) {
  const auto below = [&](double moisture) { return 0.5 * std::erfc((average - moisture) / (deviation * std::sqrt(2.0))); };
  MoistureHistogram histogram{};
  for (std::size_t bin = 0; bin < histogram.size(); ++bin) {
    const double low = bin == 0 ? -1e9 : static_cast<double>(bin + 8);
    const double high = bin == 16 ? 1e9 : static_cast<double>(bin + 9);
    histogram[bin] = static_cast<std::uint64_t>(std::lround(boards * (below(high) - below(low))));
  }
  return rowOf(kiln, run, histogram, average, deviation);
}

std::vector<KilnRunRow> sampleRows() {
  std::vector<KilnRunRow> rows;
  rows.push_back(normalRun(1, 41, 380, 14.6, 2.0));
  rows.push_back(normalRun(1, 42, 405, 15.1, 2.3));
  rows.push_back(rowOf(1, 43, {0, 2, 6, 15, 34, 58, 77, 81, 62, 40, 20, 9, 5, 2, 1, 0, 0}, 15.37, 2.21));
  rows.push_back(normalRun(1, 44, 398, 16.8, 2.9));
  rows.push_back({1, 45, summaryName(1, 45), std::nullopt, "field 7 holds \"1<2>\" where a board count belongs"});
  rows.push_back(normalRun(1, 46, 420, 13.9, 1.7));
  rows.push_back(normalRun(1, 47, 377, 14.2, 1.9));
  rows.push_back(normalRun(3, 8, 512, 18.4, 3.1));
  rows.push_back(normalRun(3, 9, 498, 16.2, 2.4));
  rows.push_back(normalRun(3, 10, 530, 12.8, 1.6));
  rows.push_back(normalRun(3, 11, 505, 11.9, 1.4));
  return rows;
}

}  // namespace
}  // namespace mcmerge

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_sample_page PAGE_FILE\n");
    return 1;
  }
  try {
    mcmerge::HtmlPageSettings settings;
    settings.subject = "/srv/kilns/merge & <archive>";
    settings.reportTime = "2026-12-15 18:55";
    mcmerge::fs::replaceFile(argv[1], mcmerge::htmlReportPage(mcmerge::sampleRows(), settings));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "render_sample_page: %s\n", error.what());
    return 1;
  }
  return 0;
}
