// Writes a reproducible benchmark scenario: a merge directory holding the data
// files and summaries of many kiln runs, an input directory with new data files
// for some of those runs (a few of them under names already taken, a few summary
// files and a few names that are no data file names), and an empty backup
// directory. The same seed always gives the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

struct ScenarioShape {
  unsigned kilns;
  unsigned runsPerKiln;
  unsigned packagesPerRun;
  unsigned touchedRuns;
  unsigned newFilesPerTouchedRun;
  // The touched runs are drawn from the first runs of every kiln, so that a
  // larger archive touches exactly the runs a smaller one does.
  unsigned touchedRunsDrawnFrom;
  unsigned takenNamePercent;
  unsigned incomingSummaries;
  // Whether the input also holds names that are no data file names.
  bool oddNames;
};

const std::map<std::string, ScenarioShape, std::less<>> scenarioShapes = {
    {"small", {2, 10, 20, 5, 20, 10, 5, 2, true}},
    {"year", {10, 100, 20, 100, 20, 100, 5, 5, true}},
    {"decade", {10, 1000, 20, 100, 20, 100, 5, 5, true}},
    // What a mill meets most days: a handful of new files of one kiln run,
    // into an archive of one kiln run per kiln or into decade's archive. Both
    // draw the same kiln run and the same new files.
    {"trickle-small", {10, 1, 20, 1, 5, 1, 0, 0, false}},
    {"trickle-decade", {10, 1000, 20, 1, 5, 1, 0, 0, false}},
};

// Names that a meter directory collects besides data files; none of them is a
// data file name, so each must be skipped and left where it is.
const std::vector<std::string> invalidNames = {"readme.txt", "3_04512.mc", "3_045012.MC", "3_045012.mc.bak",
                                               "kiln3_045012.mc"};

constexpr unsigned minBoardsPerFile = 120;
constexpr unsigned maxBoardsPerFile = 180;
constexpr int driestHundredths = 800;
constexpr int wettestHundredths = 3000;

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // Uniform in [low, high]. Done by hand, because the standard distributions
  // may give other numbers with another standard library.
  std::int64_t between(std::int64_t low, std::int64_t high) {
    const auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<std::int64_t>(engine_() % span);
  }
  std::mt19937_64& engine() { return engine_; }

 private:
  std::mt19937_64 engine_;
};

std::string dataFileName(unsigned kiln, unsigned run, unsigned package) {
  char name[32];
  std::snprintf(name, sizeof name, "%u_%03u%03u.mc", kiln, run, package);
  return name;
}

struct KilnRun {
  unsigned kiln;
  unsigned run;
  auto operator<=>(const KilnRun&) const = default;
};

// The board values of one package, in hundredths, around the run's own level
// of dryness, rounded to tenths in files whose meter prints one decimal.
std::vector<int> packageValues(Random& random, int runCentre, bool oneDecimal) {
  const auto count = static_cast<std::size_t>(random.between(minBoardsPerFile, maxBoardsPerFile));
  std::vector<int> values(count);
  for (int& value : values) {
    // The sum of three uniform draws: a bell-shaped spread without libm; now
    // and then a wet board far above the rest.
    std::int64_t spread = random.between(-200, 200) + random.between(-200, 200) + random.between(-200, 200);
    if (random.between(0, 49) == 0) spread += random.between(500, 1200);
    value = std::clamp(runCentre + static_cast<int>(spread), driestHundredths, wettestHundredths);
    if (oneDecimal) value = (value + 5) / 10 * 10;
  }
  return values;
}

// A header line, then the values on one or a few lines. Every line but the last
// ends in a comma, as the meters write them: only commas separate values.
std::string dataFileContent(Random& random, unsigned kiln, unsigned run, unsigned package,
                            const std::vector<int>& values, bool oneDecimal) {
  std::string text;
  char field[96];
  std::snprintf(field, sizeof field, "MC KILN %u RUN %03u PKG %03u BOARDS %zu\r\n", kiln, run, package, values.size());
  text += field;
  const auto lines = static_cast<std::size_t>(random.between(1, 4));
  const std::size_t perLine = (values.size() + lines - 1) / lines;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (oneDecimal) {
      std::snprintf(field, sizeof field, "%d.%d", values[i] / 100, values[i] / 10 % 10);
    } else {
      std::snprintf(field, sizeof field, "%d.%02d", values[i] / 100, values[i] % 100);
    }
    text += field;
    const bool last = i + 1 == values.size();
    if (!last) text += ',';
    if (last || (i + 1) % perLine == 0) text += "\r\n";
  }
  return text;
}

// The one-line summary of a run, in the tool's own format, so that the merge
// directory looks as the tool left it after its last run.
std::string summaryContent(const std::vector<int>& runValues) {
  std::uint64_t histogram[17] = {};
  float sum = 0.0f;
  float sumOfSquares = 0.0f;
  for (const int hundredths : runValues) {
    const float value = static_cast<float>(hundredths) / 100.0f;
    sum += value;
    sumOfSquares += value * value;
    const int whole = hundredths / 100;
    ++histogram[whole >= 24 ? 16 : (whole <= 8 ? 0 : whole - 8)];
  }
  const float count = static_cast<float>(runValues.size());
  const float average = runValues.empty() ? 0.0f : sum / count;
  float squaredDeviations = 0.0f;
  for (const int hundredths : runValues) {
    const float deviation = static_cast<float>(hundredths) / 100.0f - average;
    squaredDeviations += deviation * deviation;
  }
  const float deviation = runValues.empty() ? 0.0f : std::sqrt(squaredDeviations / count);
  std::string line = std::to_string(runValues.size());
  char field[64];
  for (const std::uint64_t bin : histogram) {
    std::snprintf(field, sizeof field, ",%04llu", static_cast<unsigned long long>(bin));
    line += field;
  }
  line += ",000,000";
  for (const float value : {deviation, average, sum, sumOfSquares}) {
    std::snprintf(field, sizeof field, ",%.6f", static_cast<double>(value));
    line += field;
  }
  return line + "\r\n";
}

void writeFile(const stdfs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

struct Totals {
  std::uint64_t mergeDataFiles = 0;
  std::uint64_t mergeSummaries = 0;
  std::uint64_t mergeBoardValues = 0;
  std::uint64_t inputDataFiles = 0;
  std::uint64_t inputTakenNames = 0;
  std::uint64_t inputBoardValues = 0;
  std::uint64_t inputSummaries = 0;
  std::uint64_t inputInvalidNames = 0;
};

std::vector<KilnRun> drawTouchedRuns(Random& random, const ScenarioShape& shape) {
  std::vector<KilnRun> candidates;
  for (unsigned kiln = 0; kiln < shape.kilns; ++kiln) {
    for (unsigned run = 0; run < std::min(shape.touchedRunsDrawnFrom, shape.runsPerKiln); ++run) {
      candidates.push_back({kiln, run});
    }
  }
  std::shuffle(candidates.begin(), candidates.end(), random.engine());
  candidates.resize(std::min<std::size_t>(shape.touchedRuns, candidates.size()));
  std::sort(candidates.begin(), candidates.end());
  return candidates;
}

// Each run's level of dryness, drawn from its own seed so that it does not
// depend on how many runs the archive holds.
int runCentre(std::uint64_t seed, const KilnRun& kilnRun) {
  Random random(seed ^ (0x9e3779b97f4a7c15ULL * (kilnRun.kiln * 1000ULL + kilnRun.run + 1)));
  return static_cast<int>(random.between(1300, 1800));
}

void writeMergeDirectory(const stdfs::path& mergeDirectory, const ScenarioShape& shape, std::uint64_t seed,
                         Totals& totals) {
  for (unsigned kiln = 0; kiln < shape.kilns; ++kiln) {
    for (unsigned run = 0; run < shape.runsPerKiln; ++run) {
      const KilnRun kilnRun{kiln, run};
      Random random(seed + 1 + kiln * 1000ULL + run);
      std::vector<int> runValues;
      for (unsigned package = 1; package <= shape.packagesPerRun; ++package) {
        const bool oneDecimal = random.between(0, 1) == 0;
        const std::vector<int> values = packageValues(random, runCentre(seed, kilnRun), oneDecimal);
        writeFile(mergeDirectory / dataFileName(kiln, run, package),
                  dataFileContent(random, kiln, run, package, values, oneDecimal));
        runValues.insert(runValues.end(), values.begin(), values.end());
        ++totals.mergeDataFiles;
        totals.mergeBoardValues += values.size();
      }
      writeFile(mergeDirectory / dataFileName(kiln, run, 0), summaryContent(runValues));
      ++totals.mergeSummaries;
    }
  }
}

void writeInputDirectory(const stdfs::path& inputDirectory, const ScenarioShape& shape, std::uint64_t seed,
                         const std::vector<KilnRun>& touchedRuns, Totals& totals) {
  Random random(seed ^ 0x5eedf11e5ULL);
  // Which of the incoming files arrive under a name the merge directory already holds.
  const std::size_t incoming = touchedRuns.size() * shape.newFilesPerTouchedRun;
  std::vector<bool> takesTakenName(incoming, false);
  std::fill_n(takesTakenName.begin(), incoming * shape.takenNamePercent / 100, true);
  std::shuffle(takesTakenName.begin(), takesTakenName.end(), random.engine());

  std::size_t slot = 0;
  for (const KilnRun& kilnRun : touchedRuns) {
    std::vector<unsigned> takenPackages(shape.packagesPerRun);
    for (unsigned i = 0; i < shape.packagesPerRun; ++i) takenPackages[i] = i + 1;
    std::shuffle(takenPackages.begin(), takenPackages.end(), random.engine());
    std::size_t nextTaken = 0;
    unsigned nextFree = shape.packagesPerRun + 1;
    for (unsigned i = 0; i < shape.newFilesPerTouchedRun; ++i, ++slot) {
      unsigned package = nextFree;
      if (takesTakenName[slot] && nextTaken < takenPackages.size()) {
        package = takenPackages[nextTaken++];
        ++totals.inputTakenNames;
      } else {
        ++nextFree;
      }
      const bool oneDecimal = random.between(0, 1) == 0;
      const std::vector<int> values = packageValues(random, runCentre(seed, kilnRun), oneDecimal);
      writeFile(inputDirectory / dataFileName(kilnRun.kiln, kilnRun.run, package),
                dataFileContent(random, kilnRun.kiln, kilnRun.run, package, values, oneDecimal));
      ++totals.inputDataFiles;
      totals.inputBoardValues += values.size();
    }
  }
  for (unsigned i = 0; i < shape.incomingSummaries && i < touchedRuns.size(); ++i) {
    const KilnRun& kilnRun = touchedRuns[static_cast<std::size_t>(random.between(0, static_cast<std::int64_t>(touchedRuns.size()) - 1))];
    const stdfs::path path = inputDirectory / dataFileName(kilnRun.kiln, kilnRun.run, 0);
    if (stdfs::exists(path)) continue;
    writeFile(path, summaryContent({}));
    ++totals.inputSummaries;
  }
  for (const std::string& name : invalidNames) {
    if (!shape.oddNames) break;
    writeFile(inputDirectory / name, "not a data file\r\n");
    ++totals.inputInvalidNames;
  }
}

void writeScenario(const stdfs::path& root, const ScenarioShape& shape, std::uint64_t seed) {
  if (stdfs::exists(root) && !stdfs::is_empty(root)) {
    throw std::runtime_error(root.string() + " exists and is not empty");
  }
  const stdfs::path inputDirectory = root / "input";
  const stdfs::path mergeDirectory = root / "merge";
  stdfs::create_directories(inputDirectory);
  stdfs::create_directories(mergeDirectory);
  stdfs::create_directories(root / "backup");

  Random random(seed);
  const std::vector<KilnRun> touchedRuns = drawTouchedRuns(random, shape);
  Totals totals;
  writeMergeDirectory(mergeDirectory, shape, seed, totals);
  writeInputDirectory(inputDirectory, shape, seed, touchedRuns, totals);

  // The summaries the tool rewrites, so that a copy of the scenario can share
  // every other file with this one and still never write into it.
  std::ofstream rewritten(root / "rewritten-summaries.txt");
  for (const KilnRun& kilnRun : touchedRuns) rewritten << dataFileName(kilnRun.kiln, kilnRun.run, 0) << '\n';

  std::ofstream facts(root / "scenario.txt");
  facts << "seed " << seed << '\n'
        << "merge_data_files " << totals.mergeDataFiles << '\n'
        << "merge_summaries " << totals.mergeSummaries << '\n'
        << "merge_board_values " << totals.mergeBoardValues << '\n'
        << "touched_runs " << touchedRuns.size() << '\n'
        << "input_data_files " << totals.inputDataFiles << '\n'
        << "input_taken_names " << totals.inputTakenNames << '\n'
        << "input_board_values " << totals.inputBoardValues << '\n'
        << "input_summaries " << totals.inputSummaries << '\n'
        << "input_invalid_names " << totals.inputInvalidNames << '\n';
}

int usage() {
  std::cerr << "usage: mcmerge_bench_scenario small|year|decade|trickle-small|trickle-decade SEED DIRECTORY\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const auto shape = scenarioShapes.find(std::string_view(argv[1]));
  if (shape == scenarioShapes.end()) return usage();
  char* end = nullptr;
  const std::uint64_t seed = std::strtoull(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0') return usage();
  try {
    writeScenario(argv[3], shape->second, seed);
  } catch (const std::exception& error) {
    std::cerr << "mcmerge_bench_scenario: " << error.what() << '\n';
    return 2;
  }
  return 0;
}
