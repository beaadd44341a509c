// Kills the tool at random moments and at chosen file-system calls, runs it again
// to completion, and checks that no data was lost, doubled or left half-written
// and that every summary the runs touched is right.
//
// Each scenario comes from a seed. MCMERGE_CRASH_SEED sets the first seed and
// MCMERGE_CRASH_TRIALS the number of scenarios, so a failure (which prints its
// seed) can be replayed alone and a longer search run locally.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data_ledger.h"
#include "fault_plan.h"
#include "file_tree.h"
#include "fs/directory_lock.h"
#include "merge_lines.h"
#include "scoped_temp_dir.h"
#include "tool_run.h"

namespace mcmerge::test {
namespace {

namespace stdfs = std::filesystem;
using KilnRun = std::pair<int, int>;

std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::stoull(text) : fallback;
}

std::string dataFileName(int kiln, int run, int package) {
  char name[32];
  std::snprintf(name, sizeof name, "%d_%03d%03d.mc", kiln, run, package);
  return name;
}

KilnRun kilnRunOf(const std::string& name) { return {std::stoi(name.substr(0, 1)), std::stoi(name.substr(2, 3))}; }

struct NamedFile {
  std::string name;
  std::string content;
};

struct DataFile {
  std::string name;
  std::string content;
  std::vector<float> acceptedValues;  // the values a reading of the file accepts
};

struct ExistingBackup {
  std::string name;
  std::string content;
  bool newerThanInput = false;  // then the update rule must leave it alone
};

struct Scenario {
  std::vector<DataFile> mergeData;    // standing in the merge directory before the runs
  std::vector<DataFile> inputData;    // arriving; a file sent again is in both lists
  std::vector<NamedFile> mergeOther;  // summaries and foreign files of the merge directory
  std::vector<NamedFile> inputSummaries;
  std::vector<NamedFile> inputInvalid;  // names the tool must skip
  std::vector<std::string> inputSubdirectories;
  std::set<KilnRun> touchedRuns;  // runs with an arriving data or summary file
  bool withBackup = false;
  std::vector<ExistingBackup> existingBackups;
  bool crossDevice = false;  // moves go through copy, rename and remove
};

// Builds random but well-formed scenarios: several kiln runs, names already
// taken in the merge directory (sometimes the first raised name too), a file sent
// again, summaries and invalid names among the arrivals, a backup directory with
// older and newer backups. Every data content is unique, so a copy the tool made
// shows. Each arriving file of a run lies in its own family of names (package
// modulo 200), so a free name always remains and a complete run must succeed.
class ScenarioMaker {
 public:
  explicit ScenarioMaker(std::uint64_t seed) : seed_(seed), random_(seed) {}

  Scenario make() {
    Scenario scenario;
    std::set<KilnRun> runs;
    const int runCount = number(1, 3);
    while (static_cast<int>(runs.size()) < runCount) runs.insert({number(1, 9), number(0, 999)});
    bool sentAgain = false;
    for (const auto& [kiln, run] : runs) {
      std::vector<int> families(200);
      for (int i = 0; i < 200; ++i) families[static_cast<std::size_t>(i)] = i;
      std::shuffle(families.begin(), families.end(), random_);
      std::size_t nextFamily = 0;
      const auto packageOf = [&](int family) {
        const int package = family + 200 * number(0, 4);
        return package == 0 ? 200 : package;
      };

      const int arriving = number(0, 4);
      for (int i = 0; i < arriving; ++i) {
        const std::string name = dataFileName(kiln, run, packageOf(families[nextFamily++]));
        if (!sentAgain && chance(0.15)) {
          sentAgain = true;
          const DataFile again = dataFile(name);
          scenario.mergeData.push_back(again);
          scenario.inputData.push_back(again);
          continue;
        }
        scenario.inputData.push_back(dataFile(name));
        if (chance(0.4)) {
          scenario.mergeData.push_back(dataFile(name));
          if (chance(0.35)) scenario.mergeData.push_back(dataFile(allowedMergeNames(name)[1]));
        }
      }
      for (int i = number(0, 2); i > 0; --i) {
        scenario.mergeData.push_back(dataFile(dataFileName(kiln, run, packageOf(families[nextFamily++]))));
      }
      const std::string summary = dataFileName(kiln, run, 0);
      if (chance(0.7)) scenario.mergeOther.push_back({summary, staleSummary()});
      const bool summaryArrives = chance(0.3);
      if (summaryArrives)
        scenario.inputSummaries.push_back({summary, "summary sent with the data " + serial() + "\r\n"});
      if (arriving > 0 || summaryArrives) scenario.touchedRuns.insert({kiln, run});
    }
    if (chance(0.5)) addUntouchedRun(scenario, runs);

    const char* invalidNames[] = {"notes.txt",    "3_045012.MC", "3_04501.mc", "3_045012.mc.bak",
                                  ".3_045012.mc", "a_045012.mc", "3-045012.mc"};
    for (int i = number(0, 2); i > 0; --i) {
      const std::string name = invalidNames[number(0, 6)];
      bool taken = false;
      for (const NamedFile& file : scenario.inputInvalid) taken = taken || file.name == name;
      if (!taken) scenario.inputInvalid.push_back({name, "not a data file " + serial() + "\n"});
    }
    if (chance(0.2)) scenario.inputSubdirectories.push_back(dataFileName(8, 888, 1));
    if (chance(0.2)) scenario.mergeOther.push_back({"readme.txt", "left alone\n"});

    scenario.withBackup = chance(0.5);
    if (scenario.withBackup) {
      for (const DataFile& file : scenario.inputData) {
        if (chance(0.25))
          scenario.existingBackups.push_back({file.name, "earlier backup " + serial() + "\n", chance(0.5)});
      }
    }
    scenario.crossDevice = chance(0.3);
    return scenario;
  }

 private:
  int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(double probability) { return std::bernoulli_distribution(probability)(random_); }
  std::string serial() { return std::to_string(seed_) + "-" + std::to_string(serial_++); }

  // A summary that no longer agrees with the data: a touched run must replace it.
  std::string staleSummary() {
    return chance(0.5) ? "stale " + serial() + "\r\n"
                       : "1,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0001,"
                         "000,000,0.000000,99.000000,99.000000,9801.000000\r\n";
  }

  void addUntouchedRun(Scenario& scenario, const std::set<KilnRun>& runs) {
    KilnRun untouched{number(1, 9), number(0, 999)};
    if (runs.count(untouched) != 0) return;
    scenario.mergeData.push_back(dataFile(dataFileName(untouched.first, untouched.second, number(1, 999))));
    scenario.mergeOther.push_back({dataFileName(untouched.first, untouched.second, 0), staleSummary()});
  }

  // A data file with a unique first line and a few values in the forms meters
  // write, now and then with trailing text, a leading space, a trailing comma,
  // CR LF line ends or a token that stops the reading.
  DataFile dataFile(const std::string& name) {
    const std::string lineEnd = chance(0.3) ? "\r\n" : "\n";
    DataFile file{name, "MC " + serial() + " " + name + lineEnd, {}};
    const int count = number(0, 14);
    const int unreadableAt = chance(0.1) ? number(0, count) : -1;
    for (int i = 0; i < count; ++i) {
      if (i > 0) file.content += ",";
      if (i == unreadableAt) {
        file.content += "x1";
        continue;
      }
      const double value = std::uniform_real_distribution<double>(-1.5, 29.9)(random_);
      char digits[32];
      std::snprintf(digits, sizeof digits, "%.*f", number(0, 3), value);
      std::string token = digits;
      if (chance(0.05)) token = " " + token;
      if (chance(0.05)) token += "abc";
      file.content += token;
      if (unreadableAt < 0 || i < unreadableAt) file.acceptedValues.push_back(std::strtof(token.c_str(), nullptr));
    }
    const char* endings[] = {"", "\n", "\r\n", ",\n"};
    if (count > 0) file.content += endings[number(0, 3)];
    return file;
  }

  std::uint64_t seed_;
  std::mt19937_64 random_;
  int serial_ = 0;
};

struct TrialDirectories {
  stdfs::path in, merge, backup;

  explicit TrialDirectories(const stdfs::path& root)
      : in(root / "in"), merge(root / "merge"), backup(root / "backup") {}

  std::vector<std::string> arguments(const Scenario& scenario) const {
    std::vector<std::string> arguments{in.string(), merge.string()};
    if (scenario.withBackup) arguments.push_back(backup.string());
    return arguments;
  }
};

void writeScenario(const Scenario& scenario, const TrialDirectories& dirs) {
  stdfs::create_directories(dirs.in);
  stdfs::create_directories(dirs.merge);
  for (const DataFile& file : scenario.mergeData) writeFile(dirs.merge / file.name, file.content);
  for (const NamedFile& file : scenario.mergeOther) writeFile(dirs.merge / file.name, file.content);
  // Arrivals are older than a "newer" backup and younger than an "older" one.
  for (const DataFile& file : scenario.inputData) {
    writeFile(dirs.in / file.name, file.content);
    setAge(dirs.in / file.name, 1000);
  }
  for (const NamedFile& file : scenario.inputSummaries) {
    writeFile(dirs.in / file.name, file.content);
    setAge(dirs.in / file.name, 1000);
  }
  for (const NamedFile& file : scenario.inputInvalid) writeFile(dirs.in / file.name, file.content);
  for (const std::string& name : scenario.inputSubdirectories) stdfs::create_directories(dirs.in / name);
  for (const ExistingBackup& backup : scenario.existingBackups) {
    writeFile(dirs.backup / backup.name, backup.content);
    setAge(dirs.backup / backup.name, backup.newerThanInput ? 10 : 5000);
  }
}

int bin(float value) {
  const double whole = std::floor(static_cast<double>(value));
  if (std::isnan(value) || whole < 0 || whole >= 24) return 16;
  return whole <= 8 ? 0 : static_cast<int>(whole) - 8;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// The fault in a summary file, or "" when it is a complete, well-formed line.
std::string summaryFormatFault(const std::string& text) {
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return "does not end with CR LF";
  const std::string line = text.substr(0, text.size() - 2);
  if (line.find_first_of("\r\n") != std::string::npos) return "holds more than one line";
  const std::vector<std::string> fields = split(line, ',');
  if (fields.size() != 24) return "has " + std::to_string(fields.size()) + " fields, not 24";
  for (std::size_t i = 1; i <= 17; ++i) {
    if (fields[i].size() < 4 || fields[i].find_first_not_of("0123456789") != std::string::npos)
      return "has a bin field \"" + fields[i] + "\"";
  }
  if (fields[18] != "000" || fields[19] != "000") return "lacks the two 000 fields";
  return "";
}

bool near(double actual, double expected) { return std::fabs(actual - expected) <= 1e-3 + 1e-4 * std::fabs(expected); }

// The fault in the summary of a run whose data files hold `values`, or "".
std::string summaryContentFault(const std::string& text, const std::vector<float>& values) {
  if (std::string fault = summaryFormatFault(text); !fault.empty()) return fault;
  const std::vector<std::string> fields = split(text.substr(0, text.size() - 2), ',');
  if (fields[0] != std::to_string(values.size()))
    return "counts " + fields[0] + " boards, not " + std::to_string(values.size());
  std::vector<std::uint64_t> histogram(17, 0);
  double sum = 0;
  double sumOfSquares = 0;
  for (const float value : values) {
    ++histogram[static_cast<std::size_t>(bin(value))];
    sum += value;
    sumOfSquares += static_cast<double>(value) * value;
  }
  for (std::size_t i = 0; i < 17; ++i) {
    if (std::stoull(fields[i + 1]) != histogram[i]) return "bin " + std::to_string(i) + " holds " + fields[i + 1];
  }
  const double average = values.empty() ? 0 : sum / static_cast<double>(values.size());
  double squaredDeviations = 0;
  for (const float value : values) squaredDeviations += (value - average) * (value - average);
  const double deviation = values.empty() ? 0 : std::sqrt(squaredDeviations / static_cast<double>(values.size()));
  const double expected[] = {deviation, average, sum, sumOfSquares};
  const char* names[] = {"deviation", "average", "sum", "sum of squares"};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!near(std::stod(fields[20 + i]), expected[i]))
      return std::string(names[i]) + " " + fields[20 + i] + " is not " + std::to_string(expected[i]);
  }
  return "";
}

std::map<std::string, std::string> entriesOf(const stdfs::path& directory) {
  std::map<std::string, std::string> entries;
  if (!stdfs::exists(directory)) return entries;
  for (const auto& entry : stdfs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    entries[name] = entry.is_directory() ? "<dir>" : readFile(entry.path());
  }
  return entries;
}

// Everything that must hold of the three directories: after an interruption
// (`complete` false) and after a run that ended normally (`complete` true).
std::vector<std::string> problemsOf(const Scenario& scenario, const TrialDirectories& dirs, bool complete) {
  DataLedger ledger;
  for (const DataFile& file : scenario.inputData) ledger.add(file.name, file.content, false);
  for (const DataFile& file : scenario.mergeData) ledger.add(file.name, file.content, true);
  std::vector<std::string> problems = ledger.problems(dirs.in, dirs.merge, complete);

  std::map<std::string, const DataFile*> dataByContent;
  for (const DataFile& file : scenario.mergeData) dataByContent[file.content] = &file;
  for (const DataFile& file : scenario.inputData) dataByContent[file.content] = &file;
  std::map<std::string, std::string> mergeOther;
  for (const NamedFile& file : scenario.mergeOther) mergeOther[file.name] = file.content;

  const std::map<std::string, std::string> mergeEntries = entriesOf(dirs.merge);
  std::map<KilnRun, std::vector<float>> valuesByRun;
  for (const auto& [name, content] : mergeEntries) {
    if (!looksLikeDataFileName(name) || looksLikeSummaryName(name)) continue;
    if (const auto found = dataByContent.find(content); found != dataByContent.end()) {
      std::vector<float>& values = valuesByRun[kilnRunOf(name)];
      values.insert(values.end(), found->second->acceptedValues.begin(), found->second->acceptedValues.end());
    }
  }
  for (const KilnRun& run : scenario.touchedRuns) {
    const std::string name = dataFileName(run.first, run.second, 0);
    if (complete && mergeEntries.count(name) == 0) problems.push_back("summary " + name + " was not written");
  }
  for (const auto& [name, content] : mergeEntries) {
    if (looksLikeDataFileName(name) && !looksLikeSummaryName(name)) continue;  // the ledger's part
    if (isTemporaryName(name)) continue;
    const auto initial = mergeOther.find(name);
    const bool unchanged = initial != mergeOther.end() && initial->second == content;
    if (looksLikeSummaryName(name) && scenario.touchedRuns.count(kilnRunOf(name)) != 0) {
      const std::string fault = complete ? summaryContentFault(content, valuesByRun[kilnRunOf(name)])
                                         : (unchanged ? "" : summaryFormatFault(content));
      if (!fault.empty()) problems.push_back("summary " + name + " " + fault + ": " + content);
    } else if (name == ".mcmerge-pending") {
      if (complete) problems.push_back("the pending list outlived a complete run");
    } else if (name == fs::lockFileName) {
      // Every run leaves it, killed or not. What it holds spares the next run
      // its search for temporary files: never while one stands here.
      const bool temporaryBeside = std::any_of(mergeEntries.begin(), mergeEntries.end(),
                                               [](const auto& entry) { return isTemporaryName(entry.first); });
      if (!content.empty() && temporaryBeside) problems.push_back("the lock file holds a mark beside a temporary file");
    } else if (!unchanged) {
      problems.push_back("merge/" + name + " is not what it was");
    }
  }

  std::map<std::string, std::string> inputOther;
  for (const NamedFile& file : scenario.inputInvalid) inputOther[file.name] = file.content;
  for (const std::string& name : scenario.inputSubdirectories) inputOther[name] = "<dir>";
  std::map<std::string, std::string> inputSummaries;
  for (const NamedFile& file : scenario.inputSummaries) inputSummaries[file.name] = file.content;
  const std::map<std::string, std::string> inputEntries = entriesOf(dirs.in);
  for (const auto& [name, content] : inputOther) {
    const auto found = inputEntries.find(name);
    if (found == inputEntries.end() || found->second != content) problems.push_back("in/" + name + " was touched");
  }
  for (const auto& [name, content] : inputEntries) {
    if (looksLikeDataFileName(name) && !looksLikeSummaryName(name)) continue;
    if (inputOther.count(name) != 0) continue;
    const auto summary = inputSummaries.find(name);
    if (summary == inputSummaries.end() || summary->second != content || complete)
      problems.push_back("in/" + name + " should not be there");
  }

  if (scenario.withBackup) {
    // A backup is never replaced: an arriving file whose name holds other data
    // is backed up under a raised name of its cycle. So every earlier backup
    // stays as it was, and every other entry is an arriving file's content
    // under one of the names its cycle allows.
    const std::map<std::string, std::string> backupEntries = entriesOf(dirs.backup);
    std::map<std::string, std::string> earlier;
    for (const ExistingBackup& backup : scenario.existingBackups) earlier[backup.name] = backup.content;
    // A summary that came in with the data is backed up under its own name
    // only: it is rebuilt from the data, and a raised name would make it look
    // like data.
    struct Arrival {
      std::string content;
      std::vector<std::string> names;
    };
    std::vector<Arrival> arrivals;
    for (const DataFile& file : scenario.inputData) arrivals.push_back({file.content, allowedMergeNames(file.name)});
    for (const NamedFile& file : scenario.inputSummaries) {
      if (earlier.count(file.name) == 0 || earlier[file.name] == file.content) arrivals.push_back({file.content, {file.name}});
    }
    std::map<std::string, std::set<std::string>> allowedContents;
    for (const Arrival& arrival : arrivals) {
      for (const std::string& name : arrival.names) allowedContents[name].insert(arrival.content);
    }
    for (const auto& [name, content] : earlier) {
      const auto found = backupEntries.find(name);
      if (found == backupEntries.end() || found->second != content) problems.push_back("backup/" + name + " was replaced");
    }
    for (const auto& [name, content] : backupEntries) {
      if (isTemporaryName(name) || earlier.count(name) != 0) continue;
      const auto allowed = allowedContents.find(name);
      if (allowed == allowedContents.end() || allowed->second.count(content) == 0)
        problems.push_back("backup/" + name + " holds " + std::to_string(content.size()) + " unexpected bytes");
    }
    if (complete) {
      for (const Arrival& arrival : arrivals) {
        bool backedUp = false;
        for (const std::string& name : arrival.names) {
          const auto found = backupEntries.find(name);
          backedUp = backedUp || (found != backupEntries.end() && found->second == arrival.content);
        }
        if (!backedUp) problems.push_back("backup of " + arrival.names.front() + " is missing");
      }
    }
  } else if (stdfs::exists(dirs.backup)) {
    problems.push_back("a backup directory appeared");
  }
  return problems;
}

// The lines the next run must print for a pending list an interrupted run left.
std::vector<std::string> leftPendingLines(const stdfs::path& merge) {
  std::vector<std::string> expected;
  const stdfs::path list = merge / ".mcmerge-pending";
  if (!stdfs::exists(list)) return expected;
  for (const std::string& name : split(readFile(list), '\n')) {
    if (looksLikeSummaryName(name)) expected.push_back(lines::leftPending(name));
  }
  return expected;
}

std::string joined(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) text += "  " + problem + "\n";
  return text;
}

struct CrashTally {
  std::uint64_t scenarios = 0;
  std::uint64_t interruptedRuns = 0;  // runs set up to be killed
  std::uint64_t kills = 0;            // of them, those the kill ended before they finished
  std::uint64_t unfinished = 0;       // trials whose kills left a pending list behind
};

enum class KillMode { atFileSystemCall, afterTime };

// The leak check at the end of a sanitized run costs more than the run itself;
// leaks are the business of the other tests, and a killed run never gets there.
const std::pair<std::string, std::string> noLeakCheck{"ASAN_OPTIONS", "detect_leaks=0"};

class CrashTest : public ::testing::Test {
 protected:
  // One scenario: a complete run first (which must be right as well, and gives
  // the number of file-system calls and the duration of a run), then several
  // runs killed at points spread over that whole run, each followed by a
  // complete run of the tool as shipped.
  bool runScenario(std::uint64_t seed, KillMode mode, int killsPerScenario, CrashTally& tally) {
    const Scenario scenario = ScenarioMaker(seed).make();
    ScopedTempDir scratch;
    const std::string crossDevicePlan = scenario.crossDevice ? "rename@/in/=EXDEV" : "";
    const std::string replay = "replay with MCMERGE_CRASH_SEED=" + std::to_string(seed) + " MCMERGE_CRASH_TRIALS=1";

    const TrialDirectories reference(scratch.path() / "complete");
    writeScenario(scenario, reference);
    const stdfs::path tallyFile = scratch.path() / "calls";
    const auto started = std::chrono::steady_clock::now();
    ToolOptions counted;
    counted.environment = {
        {"MCMERGE_FAULTS", crossDevicePlan}, {"MCMERGE_FAULT_TALLY", tallyFile.string()}, noLeakCheck};
    const ToolRun complete = runTool(faultInjectedBinary, reference.arguments(scenario), counted);
    const auto duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    const std::vector<std::string> completeProblems = problemsOf(scenario, reference, true);
    if (complete.exitStatus != 0 || !completeProblems.empty()) {
      ADD_FAILURE() << "an uninterrupted run went wrong (" << replay << "), status " << complete.exitStatus << ":\n"
                    << joined(completeProblems) << complete.output;
      return false;
    }
    const std::uint64_t calls = std::stoull(readFile(tallyFile));
    ++tally.scenarios;

    std::mt19937_64 random(seed);
    // Kills at call `point`, or after `point` milliseconds.
    const auto killedAt = [&](std::uint64_t point, std::string& where) {
      ToolOptions options;
      if (mode == KillMode::atFileSystemCall) {
        options.environment = {{"MCMERGE_FAULTS", "*#" + std::to_string(point) + "=KILL;" + crossDevicePlan},
                               noLeakCheck};
        where = "killed on entry to file-system call " + std::to_string(point) + " of " + std::to_string(calls);
      } else {
        options.environment = {{"MCMERGE_FAULTS", crossDevicePlan}, noLeakCheck};
        options.killAfterMilliseconds = static_cast<int>(point);
        where = "killed after " + std::to_string(point) + " ms of a run of about " + std::to_string(duration.count()) +
                " ms";
      }
      return options;
    };
    const std::uint64_t span =
        mode == KillMode::atFileSystemCall ? calls : static_cast<std::uint64_t>(duration.count());
    const std::uint64_t firstPoint = mode == KillMode::atFileSystemCall ? 1 : 0;
    for (int kill = 0; kill < killsPerScenario; ++kill) {
      // One kill point in each equal stretch of the run, so every stretch is hit.
      const std::uint64_t low = span * static_cast<std::uint64_t>(kill) / static_cast<std::uint64_t>(killsPerScenario);
      const std::uint64_t high =
          span * static_cast<std::uint64_t>(kill + 1) / static_cast<std::uint64_t>(killsPerScenario);
      std::vector<std::uint64_t> points{
          firstPoint + std::uniform_int_distribution<std::uint64_t>(low, std::max(low, high - 1))(random)};
      // Now and then the run that would repair the damage is killed as well.
      if (std::uniform_int_distribution<int>(0, 2)(random) == 0)
        points.push_back(firstPoint + std::uniform_int_distribution<std::uint64_t>(0, span)(random));

      const TrialDirectories dirs(scratch.path() / ("kill" + std::to_string(kill)));
      writeScenario(scenario, dirs);
      std::string story;
      std::vector<std::string> crashProblems;
      bool unexpectedStatus = false;
      for (const std::uint64_t point : points) {
        std::string where;
        const ToolRun interrupted = runTool(faultInjectedBinary, dirs.arguments(scenario), killedAt(point, where));
        const bool wasKilled = interrupted.exitStatus == killedStatus;
        unexpectedStatus = unexpectedStatus || (!wasKilled && interrupted.exitStatus != 0);
        for (const std::string& problem : problemsOf(scenario, dirs, !wasKilled))
          crashProblems.push_back(where + ": " + problem);
        story += "--- run " + where + ", status " + std::to_string(interrupted.exitStatus) + ":\n" + interrupted.output;
        tally.kills += wasKilled ? 1U : 0U;
      }
      const std::vector<std::string> expectedLines = leftPendingLines(dirs.merge);
      ToolOptions normal;
      normal.environment = {noLeakCheck};
      const ToolRun last = runTool(toolBinary, dirs.arguments(scenario), normal);
      std::vector<std::string> problems = problemsOf(scenario, dirs, true);
      for (const std::string& line : expectedLines) {
        if (last.output.find(line) == std::string::npos) problems.push_back("the next run did not print " + line);
      }
      if (unexpectedStatus || last.exitStatus != 0 || !crashProblems.empty() || !problems.empty()) {
        ADD_FAILURE() << points.size() << " interrupted run(s) (" << replay << "), problems after them:\n"
                      << joined(crashProblems) << "complete run status " << last.exitStatus << ", problems after it:\n"
                      << joined(problems) << story << "--- complete run:\n"
                      << last.output;
        return false;
      }
      tally.interruptedRuns += points.size();
      tally.unfinished += expectedLines.empty() ? 0U : 1U;
    }
    return true;
  }

  void runScenarios(KillMode mode, std::uint64_t defaultTrials, int killsPerScenario) {
    const std::uint64_t firstSeed = environmentNumber("MCMERGE_CRASH_SEED", 1);
    const std::uint64_t trials = environmentNumber("MCMERGE_CRASH_TRIALS", defaultTrials);
    CrashTally tally;
    for (std::uint64_t trial = 0; trial < trials; ++trial) {
      if (!runScenario(firstSeed + trial, mode, killsPerScenario, tally)) break;
    }
    std::cout << tally.scenarios << " scenarios, " << tally.interruptedRuns << " runs set up to be killed, "
              << tally.kills << " killed before their end, " << tally.unfinished
              << " trials with summaries left pending\n";
    // A kill that never lands tests nothing. Timed kills miss when a run ends
    // early, so only a good share of them, not all, must land.
    EXPECT_GE(tally.kills * 4, tally.interruptedRuns);
  }
};

TEST_F(CrashTest, NothingIsLostWhenKilledOnEntryToAnyFileSystemCall) {
  runScenarios(KillMode::atFileSystemCall, 20, 5);
}

TEST_F(CrashTest, NothingIsLostWhenKilledAtRandomMoments) { runScenarios(KillMode::afterTime, 12, 4); }

}  // namespace
}  // namespace mcmerge::test
