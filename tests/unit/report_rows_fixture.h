#pragma once

#include <vector>

#include "report/kiln_run_row.h"

namespace mcmerge::test {

/// Three rows that show what the report's formats must handle: the worked
/// example of three boards (one each in the bins of 10 %, 12 % and 24 % and
/// above), a summary that does not parse, whose problem holds a comma, and a
/// run of many boards in one bin, for the widths.
inline std::vector<KilnRunRow> reportRows() {
  SummaryRecord threeBoards;
  threeBoards.boardCount = 3;
  threeBoards.histogram[2] = threeBoards.histogram[4] = threeBoards.histogram[16] = 1;
  threeBoards.standardDeviation = 8.808928;
  threeBoards.average = 17.583334;
  threeBoards.sum = 52.75;
  threeBoards.sumOfSquares = 1160.3125;
  SummaryRecord manyBoards;
  manyBoards.boardCount = 123456;
  manyBoards.histogram[1] = 123456;
  manyBoards.standardDeviation = 0.25;
  manyBoards.average = 9.5;
  manyBoards.sum = 1172832.0;
  manyBoards.sumOfSquares = 11149632.0;
  return {
      {3, 45, "3_045000.mc", threeBoards, ""},
      {3, 46, "3_046000.mc", std::nullopt, "the line has 23 fields, not 24"},
      {7, 5, "7_005000.mc", manyBoards, ""},
  };
}

/// A row whose problem quotes bytes from outside: a tab, a line end, a
/// terminal's colour code and a byte that is not UTF-8.
inline KilnRunRow rowQuotingOddBytes() {
  return {3, 46, "3_046000.mc", std::nullopt, "field 2 holds \"a\tb\r\n\x1B[31m\xE9\""};
}

}  // namespace mcmerge::test
