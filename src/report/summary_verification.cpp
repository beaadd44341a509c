/*
 * Checks a run's summary by working it out again from the data files and comparing the two lines
 * byte for byte. verifySummary reads the data first, then sorts the outcome into one Agreement;
 * only when the bytes differ is the stated summary parsed, to say what is wrong with it.
 * howItDiffers words that difference, and verificationCountLine closes the check with totals over
 * the verdicts and the counters the readings filled.
 */
#include "report/summary_verification.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/console.h"
#include "core/kiln_run_reading.h"
#include "data/board_statistics.h"
#include "data/data_file_name.h"
#include "data/summary_record_text.h"
#include "fs/fs_error.h"
#include "report/decimal_text.h"
#include "report/kiln_run_rows.h"

namespace mcmerge {
namespace {

// The verification tells its findings in verdicts; the reading's own lines,
// which a rebuild writes to its log, are not wanted here.
class SilentConsole : public Console {
 public:
  void line(std::string_view) override {}
  void part(std::string_view) override {}
  void urgentLine(std::string_view) override {}
};

// Only exactly one takes the first form: "1 board", but "0 boards" and "2 boards". The words may
// carry a verb, as in "1 data file gives ".
std::string counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "its 2 data files give 4 boards, average 16.250000"
std::string whatTheDataGives(std::uint64_t dataFiles, const BoardStatistics& statistics, float average) {
  std::string text = "its ";
  text += counted(dataFiles, "data file gives ", "data files give ");
  text += counted(statistics.boardCount, "board", "boards");
  text += ", average ";
  text += decimalText(average, 6);
  return text;
}

// How a summary that parses differs from the expected line: in its board count
// or average when those differ, else in its first field that does.
std::string howItDiffers(const SummaryRecord& stated, const std::string& statedText, const std::string& expectedLine,
                         const BoardStatistics& statistics, float average, std::uint64_t dataFiles) {
  std::string text;
  // Averages are compared as the six decimals that are printed, so a difference too small to show
  // is not reported as two averages that look the same.
  if (stated.boardCount != statistics.boardCount || decimalText(stated.average, 6) != decimalText(average, 6)) {
    text = "it states ";
    text += counted(stated.boardCount, "board", "boards");
    text += ", average ";
    text += decimalText(stated.average, 6);
    text += "; ";
    text += whatTheDataGives(dataFiles, statistics, average);
    return text;
  }
  // Both end in CR LF: the stated one parsed, the expected one is a rebuild's.
  const std::string_view statedLine(statedText.data(), statedText.size() - 2);
  // The fields are views into `statedText` and `expectedLine`, which outlive them here. Cutting
  // the line end keeps it out of the last field.
  const std::vector<std::string_view> statedFields = summaryFields(statedLine);
  const std::vector<std::string_view> expectedFields =
      summaryFields(std::string_view(expectedLine.data(), expectedLine.size() - 2));
  // Stops at the first field that differs, and at the last one at the latest, so the index stays
  // valid for both lists.
  std::size_t field = 0;
  while (field + 1 < summaryFieldCount && statedFields[field] == expectedFields[field]) ++field;
  text = "its boards and average agree, but field ";
  // Counted from one for the reader: index 5 is shown as field 6.
  text += std::to_string(field + 1);
  text += " (";
  text += summaryFieldName(field);
  text += ") states ";
  text += statedFields[field];
  text += " where its data gives ";
  text += expectedFields[field];
  return text;
}

}  // namespace

SummaryVerdict verifySummary(const KilnRunId& kilnRun, const SummaryFileText* summary,
                             MergeDirectoryIndex& mergeDirectory, KilnRunReader& reader, ReadingCounters& counters) {
  const std::string name = summaryNameOf(kilnRun);
  const std::vector<DataFileName> files = mergeDirectory.filesOfRun(kilnRun);
  // The run's files include its summary, which is no data file and must not be counted as one in
  // the verdict.
  const auto dataFiles = static_cast<std::uint64_t>(
      std::count_if(files.begin(), files.end(), [](const DataFileName& file) { return !file.isSummary(); }));
  BoardStatistics statistics;
  SilentConsole silent;
  // Comes before any look at the summary: without all the data there is nothing to compare with,
  // so the verdict is unreadable even when the summary is missing or sound.
  if (const std::optional<UnreadableDataFile> unreadable =
          reader.read(mergeDirectory.directory(), files, statistics, silent, counters)) {
    return {Agreement::unreadable, name + " cannot be checked: " +
                                       fs::fileSystemErrorText("read", unreadable->error, {unreadable->path})};
  }
  const ExpectedSummary expected = expectedSummary(statistics);
  const std::string fromTheData = whatTheDataGives(dataFiles, statistics, expected.average);
  // A null pointer means the run has no summary file; a summary without text means there is one
  // whose bytes could not be had. The two give different verdicts, and both still tell what the
  // data gives.
  if (summary == nullptr) return {Agreement::missing, name + " is missing: " + fromTheData};
  if (!summary->text) return {Agreement::unreadable, name + " cannot be read: " + summary->problem + "; " + fromTheData};
  // Bytes and not figures decide, so a summary with the right values written in another form does
  // not agree. Agreement needs no parsing and leaves the verdict's line empty.
  if (*summary->text == expected.line) return {Agreement::agrees, {}};
  const SummaryRecordReading stated = readSummaryRecord(*summary->text);
  // Past this point the summary is known to parse, which howItDiffers needs in order to cut the
  // line end and index the fields.
  if (!stated.record) return {Agreement::unreadable, name + " cannot be read: " + stated.problem + "; " + fromTheData};
  return {Agreement::differs,
          name + " differs from its data: " +
              howItDiffers(*stated.record, *summary->text, expected.line, statistics, expected.average, dataFiles)};
}

std::string verificationCountLine(const std::vector<Agreement>& agreements, const ReadingCounters& counters) {
  const auto count = [&](Agreement agreement) {
    return static_cast<std::uint64_t>(std::count(agreements.begin(), agreements.end(), agreement));
  };
  std::string line = "Checked ";
  // One verdict per run, so a missing summary is counted among those checked. Verdicts of two that
  // agree and one missing read "Checked 3 summaries", then "2 agree, 0 differ, 1 missing, 0 cannot
  // be read".
  line += counted(agreements.size(), "summary", "summaries");
  line += " against ";
  line += counted(counters.dataFilesProcessed, "data file", "data files");
  line += " (";
  line += counted(counters.boardValues, "board value", "board values");
  line += "): ";
  line += counted(count(Agreement::agrees), "agrees", "agree");
  line += ", ";
  line += counted(count(Agreement::differs), "differs", "differ");
  line += ", ";
  line += std::to_string(count(Agreement::missing));
  line += " missing, ";
  // Takes in runs whose data files could not be read as well as summaries that could not be read
  // or parsed.
  line += std::to_string(count(Agreement::unreadable));
  line += " cannot be read";
  return line;
}

}  // namespace mcmerge
