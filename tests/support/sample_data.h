#pragma once

#include <string>

namespace mcmerge::test {

/// A data file with the values 10.5, 12.25 and 30.
inline const std::string threeBoards = "header\n10.5,12.25,30\n";

/// The summary of a kiln run whose only data file is `threeBoards`.
inline const std::string summaryOfThreeBoards =
    "3,0000,0000,0001,0000,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0001,000,000,"
    "8.808928,17.583334,52.750000,1160.312500\r\n";

}  // namespace mcmerge::test
