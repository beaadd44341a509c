#pragma once

#include <string>
#include <system_error>
#include <vector>

// The console lines of a merge run as the tests expect them, with the scratch
// directory written "<tmp>" as canonicalOutput leaves it. Each returns whole
// lines, line ends included, so that expected outputs read like the real ones.

namespace mcmerge::test::lines {

inline std::string inPath(const std::string& name) { return "<tmp>/in/" + name; }
inline std::string mergePath(const std::string& name) { return "<tmp>/merge/" + name; }
inline std::string backupPath(const std::string& name) { return "<tmp>/backup/" + name; }

/// The empty line and "-> found" line that open every input file's block.
inline std::string found(const std::string& name) { return "\n-> found " + inPath(name) + "\n"; }
inline std::string skipping(const std::string& quotedName) { return "-> skipping invalid file " + quotedName + "\n"; }
inline std::string identity(const std::string& text) { return "-> " + text + "\n"; }
/// "kiln=3, run=45, pkg=12" for a data file name such as 3_045012.mc.
inline std::string identityOf(const std::string& name) {
  return "kiln=" + name.substr(0, 1) + ", run=" + std::to_string(std::stoul(name.substr(2, 3))) +
         ", pkg=" + std::to_string(std::stoul(name.substr(5, 3)));
}
inline std::string backingUp(const std::string& name) {
  return "-> backup " + name + " to " + backupPath(name) + "\n";
}
inline std::string moving(const std::string& name, const std::string& mergeName) {
  return "-> moving " + name + " to " + mergePath(mergeName) + "\n";
}
inline std::string raising(const std::string& name, const std::string& raisedName) {
  return "-> WARNING: file " + mergePath(name) + " already exists, so increasing the package number: " +
         raisedName + "\n";
}
inline std::string alreadyMerged(const std::string& holderName, const std::string& name) {
  return "-> WARNING: file " + mergePath(holderName) + " already holds the same data, so not moving " + name + "\n";
}
inline std::string scheduling(const std::string& summaryName) {
  return "-> scheduling summary file \"" + summaryName + "\" to be rebuilt once all .mc files are copied\n";
}
/// A summary that an earlier run noted in the pending list and did not write.
inline std::string leftPending(const std::string& summaryName) {
  return "-> scheduling summary file \"" + summaryName + "\" left pending by an earlier run\n";
}

/// A line of the pending list that names no summary file; `quotedText` as the tool quotes it.
inline std::string ignoredPendingLine(unsigned number, const std::string& quotedText) {
  return "-> WARNING: ignoring line " + std::to_string(number) + " of " + mergePath(".mcmerge-pending") +
         ", which names no summary file: " + quotedText + "\n";
}

inline const std::string removalPhase = "\n-> looking for files to remove...\n";
inline std::string removing(const std::string& name) { return "-> removing " + inPath(name) + "\n"; }
inline const std::string rebuildPhase = "\n-> looking for summary files to rebuild...\n";

inline std::string rebuilding(const std::string& identityText, const std::string& summaryName) {
  return "\n-> rebuilding " + identityText + " (" + mergePath(summaryName) + ")\n";
}
/// The two lines of one data file read to its end by a rebuild.
inline std::string reading(const std::string& identityText, const std::string& name, unsigned values) {
  return "-> found " + identityText + " (" + name + ")\n-> reading boards from " + name + " [" +
         std::to_string(values) + "]\n";
}
inline std::string boardTotals(const std::string& result) { return "-> boards=" + result + "\n"; }
/// The warning after the reading line of a file whose reading stopped at a value that cannot be read.
inline std::string stoppedAtUnreadableValue(const std::string& name) {
  return "-> WARNING: " + name + ": stopped at a value that cannot be read; the rest of the file was skipped\n";
}

inline std::string errorLine(const std::string& message) { return "Error occured: " + message + "\n"; }
/// The two lines of a file that a failure of its own keeps in the input.
inline std::string leftByError(const std::string& message, const std::string& name) {
  return errorLine(message) + "-> leaving " + name + " in the input directory for the next run\n";
}
/// The lines of a file that stays in the input because its name and every
/// raised name hold other data: the error line names its own name's path, the
/// next line the package numbers tried.
inline std::string leftWithEveryNameTaken(const std::string& message, const std::string& name,
                                          const std::string& packagesTried) {
  return errorLine(message) + "-> tried package numbers " + packagesTried + " of kiln " + name.substr(0, 1) +
         ", run " + std::to_string(std::stoi(name.substr(2, 3))) + ": each holds other data\n" + "-> leaving " + name +
         " in the input directory for the next run\n";
}
/// The line of a summary that a data file the system could not read keeps stale.
inline std::string keepingStale(const std::string& summaryName) {
  return "-> keeping " + mergePath(summaryName) + " as it was; it stays pending for the next run\n";
}

/// The message of a failed file-system operation, with the system's own
/// description of `error` and each path in double quotes.
inline std::string fileSystemError(const std::string& operation, std::errc error,
                                   const std::vector<std::string>& paths) {
  std::string text = operation + ": " + std::make_error_code(error).message();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    text += i == 0 ? ": \"" : ", \"";
    text += paths[i];
    text += '"';
  }
  return text;
}

}  // namespace mcmerge::test::lines
