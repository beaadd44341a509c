#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/kiln_run_row.h"
#include "report/run_marks.h"

namespace mcmerge {

/// `text` as one CSV field: as it is, or between double quotes, with each
/// quote doubled, when it holds the `separator`, a quote or a line break.
std::string csvField(std::string_view text, char separator);

/// Whether `separator` can part the fields of the CSV file: a tab, or a
/// punctuation character that is neither the quote nor the decimal point,
/// so that no figure and no quoted field can be misread.
bool isCsvSeparator(char separator);

/// The rows as a CSV file for a spreadsheet (RFC 4180: CR LF after every
/// record, the header record first), the fields parted by `separator`. Per
/// run: kiln, run, the summary's name, boards, average, standard deviation,
/// the wet limit, the wet boards and their share in percent, the 17 bins as
/// counts, sum and sum of squares, the problem, and the flag: the run's marks
/// as "wet", "dry" or "wet dry". Figures have the summary's six decimals, the
/// share two, and a point as decimal mark; a comma when `separator` is a
/// semicolon, as spreadsheets set to a European locale read them. A row
/// without figures leaves them and its flag empty. When the rows list their
/// packages, every record is one package, the run's fields repeated before
/// its own: package number, file, the package it was raised from, boards,
/// average, standard deviation, wet boards, wet share, problem and flag; a
/// run without packages has one record with them empty.
std::string formatReportCsv(const std::vector<KilnRunRow>& rows, const RunLimits& limits, char separator);

}  // namespace mcmerge
