#include "merge/pending_summaries.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "fs/fs_error.h"
#include "fs/fs_ops.h"

namespace mcmerge {
namespace {

// What an editor may add to names typed by hand: a byte-order mark at the start
// of the file, CR LF line ends, and stray spaces and tabs.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view blanks = " \t\r";

// How the list names a summary: by its file name alone.

// A list names each kiln run's summary once at most: 10 kilns of 1000 runs, a
// name of 11 bytes and its line end each, with room to spare for what an
// editor adds. Anything larger was not written as a list, and is not read.
constexpr std::uint64_t largestList = 10 * 1000 * 64;

// What the system says of each entry the list is not read from.
std::error_code errorOf(fs::OwnFileReading::Refusal refusal) {
  using Refusal = fs::OwnFileReading::Refusal;
  switch (refusal) {
    case Refusal::symbolicLink: return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    case Refusal::directory: return std::make_error_code(std::errc::is_a_directory);
    case Refusal::notARegularFile: return fs::notARegularFile();
    case Refusal::tooLarge: break;
  }
  return std::make_error_code(std::errc::file_too_large);
}

std::string_view withoutBlanksAround(std::string_view text) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::vector<PendingListLine> PendingSummaries::load(const std::filesystem::path& mergeDirectory) {
  listPath_ = mergeDirectory / fileName;
  names_.clear();
  const fs::OwnFileReading reading = fs::readOwnFileIfExists(listPath_, largestList);
  refusal_ = reading.refusal;
  onDisk_ = reading.content.has_value();
  std::vector<PendingListLine> lines;
  if (!reading.content) return lines;
  std::string_view rest = *reading.content;
  if (rest.starts_with(byteOrderMark)) rest.remove_prefix(byteOrderMark.size());
  for (std::size_t number = 1; !rest.empty(); ++number) {
    const std::size_t lineEnd = rest.find('\n');
    PendingListLine line{number, std::string(withoutBlanksAround(rest.substr(0, lineEnd))), std::nullopt};
    rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
    if (line.text.empty()) continue;
    if (std::optional<DataFileName> named = DataFileName::parse(line.text); named && named->isSummary()) {
      if (!names_.insert(line.text).second) continue;  // named on an earlier line
      line.summary = std::move(named);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void PendingSummaries::addBeforeChange(const DataFileName& summary) {
  const auto [added, isNew] = names_.insert(summary.text());
  if (!isNew) {
    recordedAhead_.erase(*added);
    return;
  }
  if (failedAhead_ && unrecordedAhead_.count(*added) > 0) {
    names_.erase(added);
    throw *failedAhead_;
  }
  try {
    write();
  } catch (...) {
    names_.erase(added);
    throw;
  }
}

void PendingSummaries::recordAhead(const std::vector<DataFileName>& summaries) {
  failedAhead_.reset();
  unrecordedAhead_.clear();
  std::set<std::string> added;
  for (const DataFileName& summary : summaries) {
    std::string name = summary.text();
    if (names_.insert(name).second) added.insert(std::move(name));
  }
  if (added.empty()) return;
  try {
    write();
    recordedAhead_.insert(added.begin(), added.end());
  } catch (const fs::FileSystemError& error) {
    for (const std::string& name : added) names_.erase(name);
    unrecordedAhead_ = std::move(added);
    failedAhead_ = error;
  }
}

void PendingSummaries::withdrawUnneeded() noexcept {
  if (recordedAhead_.empty()) return;
  for (const std::string& name : std::exchange(recordedAhead_, {})) names_.erase(name);
  try {
    if (!names_.empty()) {
      write();
    } else {
      if (writes_ == Writes::made) fs::removeFile(listPath_);
      onDisk_ = false;
    }
  } catch (...) {
    // The run already ends on a failure of its own, which is the one to report.
  }
}

void PendingSummaries::keepOnly(const std::vector<DataFileName>& stillStale) {
  recordedAhead_.clear();
  std::set<std::string> kept;
  for (const DataFileName& summary : stillStale) kept.insert(summary.text());
  if (kept.empty()) {
    if (onDisk_ && writes_ == Writes::made) fs::removeFile(listPath_);
    if (onDisk_ && writes_ == Writes::none) fs::checkMayChangeEntries(listPath_.parent_path(), "remove", {listPath_});
    onDisk_ = false;
    names_.clear();
    return;
  }
  if (kept == names_ && onDisk_) return;
  names_ = std::move(kept);
  write();
}

void PendingSummaries::write() {
  // Replacing the entry that stands under the list's name would destroy what
  // someone put there, and a run that went on without a list would move files
  // with no record that their summaries are stale: so nothing is recorded, and
  // the change that needed the record is not made.
  if (refusal_) throw fs::FileSystemError("write", errorOf(*refusal_), {listPath_});
  // In name order, so the list and the next run's report of it do not depend
  // on the order the input directory happened to list its files in.
  std::string content;
  for (const std::string& pending : names_) content += pending + "\n";
  if (writes_ == Writes::made) {
    fs::replaceFile(listPath_, content);
  } else {
    // A dry run fails where the run could not write the list.
    fs::checkMayChangeEntries(listPath_.parent_path(), "open", {listPath_});
  }
  onDisk_ = true;
}

}  // namespace mcmerge
