/*
 * Keeps a record of data files by content and later compares it with what the input and merge
 * directories hold. Files are recorded first, singly or by directory; the check then reads both
 * directories afresh and looks each content up, so a file is recognised even after it was renamed.
 * The name rules are written out here by hand, and summaries are left out of both recording and
 * checking.
 */
#include "data_ledger.h"

#include <algorithm>
#include <stdexcept>

#include "file_tree.h"

namespace mcmerge::test {
namespace {

// Compares characters directly, so the locale plays no part and negative char values are harmless.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the file names of one directory level, with a regular file's content.
std::map<std::string, std::string> regularFiles(const std::filesystem::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    // Links are not followed: a loop among them must not stop the check.
    if (!entry.is_symlink() && entry.is_regular_file()) {
      // Whole contents are held in memory, keyed by name, so the faults found from them come in
      // name order.
      files[entry.path().filename().string()] = readFile(entry.path());
    }
  }
  return files;
}

}  // namespace

bool looksLikeDataFileName(const std::string& name) {
  // The length is tested first, which makes every index below valid.
  if (name.size() != 11 || !isDigit(name[0]) || name[1] != '_') return false;
  for (std::size_t i = 2; i < 8; ++i) {
    if (!isDigit(name[i])) return false;
  }
  return name.compare(8, 3, ".mc") == 0;
}

bool looksLikeSummaryName(const std::string& name) {
  return looksLikeDataFileName(name) && name.compare(5, 3, "000") == 0;
}

bool isTemporaryName(const std::string& name) {
  const std::string prefix = ".mcmerge-";
  const std::string suffix = ".tmp";
  // The strict comparison asks for at least one character between prefix and suffix:
  // ".mcmerge-.tmp" is refused.
  return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> temporaryFilesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (isTemporaryName(entry.path().filename().string())) names.push_back(entry.path().filename().string());
  }
  return names;
}

// Expects a name that passed looksLikeDataFileName, as it cuts at fixed offsets. 1_234850.mc may
// become 850, 050, 250, 450 or 650; package 200 has only four names, because its raise by 800
// lands on 000 and is skipped.
std::vector<std::string> allowedMergeNames(const std::string& dataFileName) {
  const int package = std::stoi(dataFileName.substr(5, 3));
  std::vector<std::string> names;
  for (int raise = 0; raise < 1000; raise += 200) {
    const int raised = (package + raise) % 1000;
    if (raised == 0) continue;
    std::string digits = std::to_string(raised);
    // Restores the leading zeros that to_string drops, so 50 becomes 050.
    digits.insert(0, 3 - digits.size(), '0');
    names.push_back(dataFileName.substr(0, 5) + digits + dataFileName.substr(8));
  }
  return names;
}

void DataLedger::add(const std::string& name, const std::string& content, bool inMergeDirectory) {
  if (!looksLikeDataFileName(name) || looksLikeSummaryName(name))
    throw std::invalid_argument(name + " is no data file");
  // The same file sent again under its name (it stands in the merge directory
  // already) is one piece of data, not two.
  const auto [found, inserted] = byContent_.try_emplace(content, Entry{name, inMergeDirectory});
  if (!inserted && found->second.name != name) throw std::invalid_argument(name + " repeats another file's content");
  // The flag is only ever set, never cleared, so the order in which the two directories are
  // recorded does not matter.
  if (inMergeDirectory) found->second.inMergeDirectory = true;
}

void DataLedger::addDirectory(const std::filesystem::path& directory, bool isMergeDirectory) {
  for (const auto& [name, content] : regularFiles(directory)) {
    if (looksLikeDataFileName(name) && !looksLikeSummaryName(name)) add(name, content, isMergeDirectory);
  }
}

// Walks three ways: over the merge directory for foreign, misnamed and repeated contents, over the
// ledger for lost ones, and over the input directory for files that differ from their record.
std::vector<std::string> DataLedger::problems(const std::filesystem::path& input, const std::filesystem::path& merge,
                                              bool inputMustBeEmptied) const {
  std::vector<std::string> faults;
  std::map<std::string, int> copiesInMerge;
  for (const auto& [name, content] : regularFiles(merge)) {
    if (!looksLikeDataFileName(name) || looksLikeSummaryName(name)) continue;
    const auto known = byContent_.find(content);
    if (known == byContent_.end()) {
      faults.push_back("merge/" + name + " holds " + std::to_string(content.size()) +
                       " bytes that are no data file's (partial or foreign)");
      continue;
    }
    ++copiesInMerge[content];
    const Entry& entry = known->second;
    // A file that already stood in the merge directory must keep its name; only one that arrives
    // may take a raised package.
    const std::vector<std::string> allowed =
        entry.inMergeDirectory ? std::vector<std::string>{entry.name} : allowedMergeNames(entry.name);
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
      faults.push_back("merge/" + name + " holds the data of " + entry.name + ", a name it may not take");
  }
  const std::map<std::string, std::string> inputFiles = regularFiles(input);
  for (const auto& [content, entry] : byContent_) {
    const int copies = copiesInMerge[content];
    if (copies > 1)
      faults.push_back("the data of " + entry.name + " is " + std::to_string(copies) + " times in merge/");
    const auto inInput = inputFiles.find(entry.name);
    // Name and content must both match, so a file truncated in place does not count as still
    // there.
    const bool stillInInput = inInput != inputFiles.end() && inInput->second == content;
    // A content found in both directories is no loss, and is a fault only when the input had to be
    // emptied.
    if (copies == 0 && !stillInInput) faults.push_back("the data of " + entry.name + " is lost");
    if (stillInInput && inputMustBeEmptied) faults.push_back("in/" + entry.name + " was left in the input directory");
  }
  for (const auto& [name, content] : inputFiles) {
    if (!looksLikeDataFileName(name) || looksLikeSummaryName(name)) continue;
    const auto known = byContent_.find(content);
    // An input file altered before it was merged is reported twice: here, and above as lost data.
    if (known == byContent_.end() || known->second.name != name)
      faults.push_back("in/" + name + " changed or appeared");
  }
  return faults;
}

}  // namespace mcmerge::test
