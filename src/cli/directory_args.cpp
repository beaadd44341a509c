/*
 * Prepares a run's directory arguments as text: the stamps replace the placeholder words, and
 * validation then turns the text into a path, creates the directory where allowed, and writes the
 * canonical form back. The caller's field is assigned only after the checks have passed.
 */
#include "cli/directory_args.h"

#include <stdexcept>
#include <utility>

#include "fs/fs_ops.h"
#include "fs/path_text.h"
#include "core/planned_changes.h"

namespace mcmerge {

std::string expandPlaceholders(const std::string& text, const RunSettings& settings) {
  // The stamps hold digits and dashes only, so no replacement can form a new key.
  const std::pair<std::string, std::string> placeholders[] = {{"TIMESTAMP", settings.timeStamp},
                                                                {"YEAR", settings.yearStamp}};
  std::string result = text;
  for (const auto& [key, value] : placeholders) {
    // The search goes on behind the inserted value, so that value is not scanned for the same key:
    // "in_YEAR" with the stamp "2026" becomes "in_2026" and the next search starts at 7.
    for (std::size_t at = result.find(key); at != std::string::npos; at = result.find(key, at + value.size())) {
      result.replace(at, key.size(), value);
    }
  }
  return result;
}

bool validateDirectory(std::string& directoryField, MayCreate mayCreate, Console& console) {
  console.line("-> validating directory \"" + directoryField + "\"");
  const fs::Path given = fs::fromNarrow(directoryField);
  std::string canonicalText;
  bool created = false;
  if (mayCreate != MayCreate::no && !fs::exists(given)) {
    const std::string creating = "-> attempting to create new directory \"" + directoryField + "\"";
    if (mayCreate == MayCreate::yes) {
      console.line(creating);
      created = fs::createDirectories(given);
    } else if (!given.empty()) {
      // An empty path in a dry run does not come here but falls through to the checks below.
      console.line(creating + std::string(notDoneMark));
      fs::checkMayCreateDirectories(given);
      // Filling canonicalText skips the checks below, which would reject a directory that a dry
      // run has not created.
      canonicalText = fs::narrow(fs::canonicalOnceCreated(given));
      created = true;
    }
  }
  if (canonicalText.empty()) {
    const fs::Path canonicalPath = fs::canonical(given);
    canonicalText = fs::narrow(canonicalPath);
    if (canonicalPath.empty() || !fs::exists(canonicalPath)) {
      throw std::invalid_argument("\"" + canonicalText + "\" does not exist");
    }
    if (fs::entryKind(canonicalPath, "status") != fs::EntryKind::directory) {
      throw std::invalid_argument("\"" + canonicalText + "\" is not a directory");
    }
  }
  directoryField = canonicalText;
  console.line("-> using path \"" + directoryField + "\"");
  return created;
}

}  // namespace mcmerge
