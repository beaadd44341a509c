#pragma once

#include <string>
#include <vector>

#include "report/character_set.h"
#include "report/kiln_run_row.h"
#include "report/run_marks.h"

namespace mcmerge {

/// The console table of `rows`, in their order, as lines without line ends: a
/// header; per run the kiln, the run (three digits, as in file names), the
/// boards, the average and standard deviation of the moisture in percent with
/// two decimals, the share of boards at `wetLimit` percent or above in percent
/// with one decimal, the histogram as a sparkline between bars, and after it
/// the run's marks, "WET" and "DRY"; then a blank line and a legend, which
/// says what each mark in use means. The columns are as wide as their widest
/// cell, numbers aligned to the right. A row without figures shows its
/// summary's name and problem after the run. A row with its packages listed
/// is followed by a line for each, "pkg" and its number in the kiln's and
/// run's columns, its figures and marks as a run's, then "raised from" the
/// package it was raised from and what went wrong reading it; one that could
/// not be read at all shows its file's name and why. With `characters` ASCII, the
/// header says ">=" for "\u2265" and the sparkline is of ASCII characters.
std::vector<std::string> formatReportTable(const std::vector<KilnRunRow>& rows, const RunLimits& limits,
                                           CharacterSet characters);

}  // namespace mcmerge
