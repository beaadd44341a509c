// A dry run must say what the run would do, line for line: a prediction that
// is wrong for one tree in ten is worse than none. Random trees, built from a
// seed, mix what a merge meets after years of use: arrivals under taken and
// raised names, files sent twice, backups of other data under the same name,
// copies an interrupted run left under temporary names in the merge and backup
// directories, bad data, symbolic links, and an account that may not write
// where it is told to. Each tree is built twice; one copy gets the dry run, the
// other the run, and their outputs must be one, marks taken off.
//
// MCMERGE_DRY_RUN_SCENARIOS raises the number of trees for a longer run;
// MCMERGE_DRY_RUN_FIRST_SEED starts elsewhere, so that one failing seed can be
// run alone.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fs/directory_lock.h"
#include "tool_run.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace dry_run_agreement {

namespace stdfs = std::filesystem;
using Tree = std::map<std::string, std::string>;

const std::string mark = " (dry run: not done)";
const std::string dryRunLine =
    "Dry run: nothing is changed; each change a run would make ends in \"(dry run: not done)\"\n";

// The dry run's output as the run would print it.
std::string withoutMarks(std::string output) {
  if (const std::size_t at = output.find(dryRunLine); at != std::string::npos) output.erase(at, dryRunLine.size());
  for (std::size_t at = output.find(mark + "\n"); at != std::string::npos; at = output.find(mark + "\n", at))
    output.erase(at, mark.size());
  return output;
}

// The same numbers on every system and standard library: the distributions of
// <random> are not specified, so a seed would build other trees elsewhere.
class SeededNumbers {
 public:
  explicit SeededNumbers(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 to count - 1.
  unsigned below(unsigned count) { return static_cast<unsigned>(next() % count); }
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

// Few kiln runs and packages of one raise cycle, so that names meet.
std::string dataName(SeededNumbers& numbers) {
  static const char* const packages[] = {"001", "201", "401", "601", "801", "002", "202"};
  return std::to_string(1 + numbers.below(2)) + "_00" + std::to_string(1 + numbers.below(2)) +
         packages[numbers.below(7)] + ".mc";
}

std::string summaryName(SeededNumbers& numbers) {
  return std::to_string(1 + numbers.below(2)) + "_00" + std::to_string(1 + numbers.below(2)) + "000.mc";
}

// Few contents, so that bytes meet too: one begins another, one holds a value
// that cannot be read, one is empty.
std::string content(SeededNumbers& numbers) {
  static const char* const contents[] = {
      "meter A\n10,12\n",   "meter B\n10.5,12.25,30\n", "meter C\n20\n", "meter A\n10,12\n14\n",
      "meter D\n10,x,12\n", "",                         "meter E\n",
  };
  return contents[numbers.below(7)];
}

// What an interrupted run leaves: a whole copy, or the beginning of one.
std::string leftoverContent(SeededNumbers& numbers) {
  std::string bytes = content(numbers);
  if (numbers.chance(25)) bytes.resize(bytes.size() / 2);
  return bytes;
}

std::string temporaryName(SeededNumbers& numbers, const std::string& target) {
  return ".mcmerge-" + std::to_string(1000 + numbers.below(3)) + "-" + std::to_string(numbers.below(3)) + "-" +
         target + ".tmp";
}

// What the account that runs the tool may not do in a tree.
enum class Restriction {
  none,
  readOnlyMergeDirectory,
  readOnlyMergeDirectoryWithoutLockFile,
  readOnlyBackupDirectory,
  readOnlyInputDirectory,
  backupDirectoryUnderReadOnlyParent,
  unreadableArrival,
  unreadableMergedFile,
};

struct Scenario {
  Tree in, merge, backup;
  // Symbolic links: place ("in", "merge", "backup") and name, and the target.
  std::vector<std::pair<std::string, std::string>> links;
  bool withBackup = false;
  bool backupMissing = false;
  Restriction restriction = Restriction::none;
  std::string restrictedFile;  // below the tree's root, for the unreadable ones

  std::string backupPlace() const {
    return restriction == Restriction::backupDirectoryUnderReadOnlyParent ? "locked/backup" : "backup";
  }
};

// The tree of a failing seed, its line ends shown as \n.
std::string describe(const Scenario& scenario) {
  std::ostringstream text;
  const auto list = [&](const char* place, const Tree& tree) {
    for (const auto& [name, bytes] : tree) {
      std::string shown;
      for (const char c : bytes)
        shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
      text << "  " << place << "/" << name << ": \"" << shown << "\"\n";
    }
  };
  list("in", scenario.in);
  list("merge", scenario.merge);
  list(scenario.backupPlace().c_str(), scenario.backup);
  for (const auto& [link, target] : scenario.links) text << "  " << link << " -> " << target << "\n";
  text << "  backup: " << (scenario.withBackup ? (scenario.backupMissing ? "missing" : "there") : "none")
       << ", restriction " << static_cast<int>(scenario.restriction) << " " << scenario.restrictedFile << "\n";
  return text.str();
}

Scenario scenarioOf(std::uint64_t seed, bool mayRestrict) {
  SeededNumbers numbers(seed);
  Scenario scenario;
  for (unsigned count = numbers.below(6); count > 0; --count) {
    const unsigned kind = numbers.below(20);
    if (kind == 0) {
      scenario.in[summaryName(numbers)] = "summary sent along\r\n";
    } else if (kind == 1) {
      scenario.in["notes" + std::to_string(count) + ".txt"] = "not data\n";
    } else if (kind == 2 && canCreateSymbolicLinks) {
      scenario.links.push_back({"in/" + dataName(numbers), numbers.chance(50) ? "../merge/1_001001.mc" : "nowhere"});
    } else {
      scenario.in[dataName(numbers)] = content(numbers);
    }
  }
  for (unsigned count = numbers.below(5); count > 0; --count) scenario.merge[dataName(numbers)] = content(numbers);
  if (numbers.chance(20)) scenario.merge[summaryName(numbers)] = "stale summary\r\n";
  if (numbers.chance(15)) scenario.merge[".mcmerge-pending"] = summaryName(numbers) + "\n";
  if (numbers.chance(10) && canCreateSymbolicLinks)
    scenario.links.push_back({"merge/" + dataName(numbers), numbers.chance(50) ? "../in/notes1.txt" : "nowhere"});
  // Leftovers of an interrupted run: several under one name, often with the
  // same bytes, as a run that was cut off twice leaves them.
  if (numbers.chance(40)) {
    const std::string target = numbers.chance(85) ? dataName(numbers) : summaryName(numbers);
    const std::string bytes = leftoverContent(numbers);
    for (unsigned count = 1 + numbers.below(3); count > 0; --count)
      scenario.merge[temporaryName(numbers, numbers.chance(70) ? target : dataName(numbers))] =
          numbers.chance(60) ? bytes : leftoverContent(numbers);
  }
  scenario.withBackup = numbers.chance(60);
  if (scenario.withBackup) {
    scenario.backupMissing = numbers.chance(15);
    if (!scenario.backupMissing) {
      for (unsigned count = numbers.below(4); count > 0; --count)
        scenario.backup[dataName(numbers)] = content(numbers);
      if (numbers.chance(45)) {
        // Often under the name of a file that arrives now.
        const std::string target =
            !scenario.in.empty() && numbers.chance(60) ? scenario.in.begin()->first : dataName(numbers);
        const std::string bytes = leftoverContent(numbers);
        for (unsigned count = 1 + numbers.below(2); count > 0; --count)
          scenario.backup[temporaryName(numbers, target)] = numbers.chance(60) ? bytes : leftoverContent(numbers);
      }
      if (numbers.chance(8) && canCreateSymbolicLinks)
        scenario.links.push_back({"backup/" + dataName(numbers), "nowhere"});
    }
  }
  if (mayRestrict && numbers.chance(20)) {
    static const Restriction restrictions[] = {
        Restriction::readOnlyMergeDirectory,        Restriction::readOnlyMergeDirectoryWithoutLockFile,
        Restriction::readOnlyBackupDirectory,       Restriction::readOnlyInputDirectory,
        Restriction::backupDirectoryUnderReadOnlyParent, Restriction::unreadableArrival,
        Restriction::unreadableMergedFile,
    };
    scenario.restriction = restrictions[numbers.below(7)];
    const bool needsBackup = scenario.restriction == Restriction::readOnlyBackupDirectory ||
                             scenario.restriction == Restriction::backupDirectoryUnderReadOnlyParent;
    if (needsBackup && !scenario.withBackup) scenario.restriction = Restriction::readOnlyMergeDirectory;
    if (scenario.restriction == Restriction::backupDirectoryUnderReadOnlyParent) scenario.backupMissing = true;
    if (scenario.restriction == Restriction::unreadableArrival) {
      if (scenario.in.empty()) scenario.in[dataName(numbers)] = content(numbers);
      scenario.restrictedFile = "in/" + scenario.in.rbegin()->first;
    }
    if (scenario.restriction == Restriction::unreadableMergedFile) {
      if (scenario.merge.empty()) scenario.merge[dataName(numbers)] = content(numbers);
      scenario.restrictedFile = "merge/" + scenario.merge.begin()->first;
    }
  }
  return scenario;
}

// Builds the tree of `scenario` below `root` and returns the tool's arguments.
std::vector<std::string> build(const Scenario& scenario, const stdfs::path& root) {
  stdfs::create_directories(root / "in");
  stdfs::create_directories(root / "merge");
  for (const auto& [name, bytes] : scenario.in) writeFile(root / "in" / name, bytes);
  for (const auto& [name, bytes] : scenario.merge) writeFile(root / "merge" / name, bytes);
  const stdfs::path backup = root / scenario.backupPlace();
  if (scenario.withBackup && !scenario.backupMissing) stdfs::create_directories(backup);
  for (const auto& [name, bytes] : scenario.backup) writeFile(backup / name, bytes);
  for (const auto& [link, target] : scenario.links) {
    std::error_code taken;  // a name the tree holds already keeps what it holds
    stdfs::create_symlink(target, root / link, taken);
  }
  std::vector<std::string> arguments{fs::narrow(root / "in"), fs::narrow(root / "merge")};
  if (scenario.withBackup) arguments.push_back(fs::narrow(backup));
  return arguments;
}

// Hands the tree to the account the tool then runs as, and takes away what the scenario takes away.
void restrict(const Scenario& scenario, const stdfs::path& root) {
  if (scenario.restriction == Restriction::readOnlyMergeDirectory)
    writeFile(root / "merge" / std::string(fs::lockFileName), "");
  if (scenario.restriction == Restriction::backupDirectoryUnderReadOnlyParent)
    stdfs::create_directories(root / "locked");
  giveTreeTo(root, unprivilegedUser());
  constexpr stdfs::perms readOnly = stdfs::perms::owner_read | stdfs::perms::owner_exec;
  switch (scenario.restriction) {
    case Restriction::none:
      break;
    case Restriction::readOnlyMergeDirectory:
    case Restriction::readOnlyMergeDirectoryWithoutLockFile:
      stdfs::permissions(root / "merge", readOnly);
      break;
    case Restriction::readOnlyBackupDirectory:
      if (!scenario.backupMissing) stdfs::permissions(root / "backup", readOnly);
      break;
    case Restriction::readOnlyInputDirectory:
      stdfs::permissions(root / "in", readOnly);
      break;
    case Restriction::backupDirectoryUnderReadOnlyParent:
      stdfs::permissions(root / "locked", readOnly);
      break;
    case Restriction::unreadableArrival:
    case Restriction::unreadableMergedFile:
      stdfs::permissions(root / scenario.restrictedFile, stdfs::perms::none);
      break;
  }
}

// Everything the tree holds, for the check that a dry run changes nothing.
Tree treeOf(const stdfs::path& root) {
  Tree tree;
  for (const auto& [path, bytes] : readTree(root)) tree[path] = bytes;
  return tree;
}

std::uint64_t fromEnvironment(const char* name, std::uint64_t otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : otherwise;
}

// Where two outputs part: the first line that differs, from each.
std::string firstDifference(const std::string& dry, const std::string& real) {
  std::istringstream dryLines(dry);
  std::istringstream realLines(real);
  std::string dryLine;
  std::string realLine;
  for (unsigned number = 1;; ++number) {
    const bool moreDry = static_cast<bool>(std::getline(dryLines, dryLine));
    const bool moreReal = static_cast<bool>(std::getline(realLines, realLine));
    if (!moreDry && !moreReal) return "no line differs";
    if (!moreDry || !moreReal || dryLine != realLine)
      return "line " + std::to_string(number) + ": the dry run says \"" + (moreDry ? dryLine : "<end>") +
             "\", the run \"" + (moreReal ? realLine : "<end>") + "\"";
  }
}

class DryRunAgreementTest : public ToolTest {};

// One tree, built twice, and its two runs under way.
struct Trial {
  std::uint64_t seed;
  Scenario scenario;
  stdfs::path dryRoot;
  stdfs::path realRoot;
  Tree before;
  std::unique_ptr<StartedTool> dry;
  std::unique_ptr<StartedTool> real;
};

TEST_F(DryRunAgreementTest, TheDryRunPredictsTheRunLineForLine) {
  const std::uint64_t firstSeed = fromEnvironment("MCMERGE_DRY_RUN_FIRST_SEED", 1);
  const std::uint64_t count = fromEnvironment("MCMERGE_DRY_RUN_SCENARIOS", 120);
  // Trees run side by side: a run mostly waits, for its group's gathering and the disk.
  constexpr std::uint64_t treesAtOnce = 12;
  // Root ignores permissions: those trees are run as an account that has them.
  const bool mayRestrict = canRunAsOtherUser && runningAsRoot();
  if (mayRestrict) {
    stdfs::permissions(root(), stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec |
                                   stdfs::perms::others_read | stdfs::perms::others_exec);
  }
  std::vector<std::uint64_t> failing;
  std::string details;
  for (std::uint64_t batch = firstSeed; batch < firstSeed + count; batch += treesAtOnce) {
    std::vector<Trial> trials;
    for (std::uint64_t seed = batch; seed < std::min(batch + treesAtOnce, firstSeed + count); ++seed) {
      Trial trial{seed, scenarioOf(seed, mayRestrict), root() / ("dry-" + std::to_string(seed)),
                  root() / ("real-" + std::to_string(seed)), {}, nullptr, nullptr};
      std::vector<std::string> dryArguments = build(trial.scenario, trial.dryRoot);
      const std::vector<std::string> realArguments = build(trial.scenario, trial.realRoot);
      ToolOptions options;
      if (mayRestrict && trial.scenario.restriction != Restriction::none) {
        restrict(trial.scenario, trial.dryRoot);
        restrict(trial.scenario, trial.realRoot);
        options.runAs = unprivilegedUser();
      }
      dryArguments.insert(dryArguments.begin(), "--dry-run");
      trial.before = treeOf(trial.dryRoot);
      trial.dry = std::make_unique<StartedTool>(toolBinary, dryArguments, options);
      trial.real = std::make_unique<StartedTool>(toolBinary, realArguments, options);
      trials.push_back(std::move(trial));
    }
    for (Trial& trial : trials) {
      const ToolRun dry = trial.dry->finish();
      const ToolRun real = trial.real->finish();
      const std::string dryOutput = withoutMarks(canonicalOutput(dry.output, trial.dryRoot));
      const std::string realOutput = canonicalOutput(real.output, trial.realRoot);
      std::string problem;
      if (dryOutput != realOutput) problem += firstDifference(dryOutput, realOutput) + "\n";
      if (dry.exitStatus != real.exitStatus)
        problem += "exit status " + std::to_string(dry.exitStatus) + " in the dry run, " +
                   std::to_string(real.exitStatus) + " in the run\n";
      if (dry.errorOutput != real.errorOutput) problem += "standard error differs: \"" + dry.errorOutput + "\"\n";
      if (treeOf(trial.dryRoot) != trial.before) problem += "the dry run changed the tree\n";
      if (!problem.empty()) {
        failing.push_back(trial.seed);
        if (failing.size() <= 8)
          details += "seed " + std::to_string(trial.seed) + ":\n" + describe(trial.scenario) + problem;
      }
      stdfs::remove_all(trial.dryRoot);
      stdfs::remove_all(trial.realRoot);
    }
  }
  std::string seeds;
  for (const std::uint64_t seed : failing) seeds += " " + std::to_string(seed);
  EXPECT_TRUE(failing.empty()) << failing.size() << " of " << count << " trees differ, seeds:" << seeds << "\n"
                               << details;
}

}  // namespace dry_run_agreement
}  // namespace mcmerge::test
