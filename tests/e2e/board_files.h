#pragma once

#include <string>

// Data file contents the merge tests move around, and the summaries and result
// lines a rebuild makes of them. The values are small whole numbers, so the
// sums are exact whatever order the merge directory is listed in.

namespace mcmerge::test::boards {

/// A header line and the boards 10 and 12 (bins 2 and 4).
inline const std::string tenAndTwelve = "kiln 3 run 45\n10,12\n";
/// A different file with the same boards, for files that must not compare equal.
inline const std::string tenAndTwelveAgain = "second package\n10,12\n";
/// A header line without boards, the content of files already in the merge directory.
inline std::string headerOnly(const std::string& label) { return label + "\n"; }
/// What a backup directory already holds under an arriving file's name.
inline const std::string earlierPackage = "an earlier package under this name\n";

/// The summary of tenAndTwelve alone: 2 boards, average 11, deviation 1.
inline const std::string summaryOfTwo =
    "2,0000,0000,0001,0000,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,"
    "000,000,1.000000,11.000000,22.000000,244.000000\r\n";
inline const std::string resultOfTwo = "2, avg=11, sd=1";

/// The summary of two files of tenAndTwelve: 4 boards, average 11, deviation 1.
inline const std::string summaryOfFour =
    "4,0000,0000,0002,0000,0002,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,"
    "000,000,1.000000,11.000000,44.000000,488.000000\r\n";
inline const std::string resultOfFour = "4, avg=11, sd=1";

/// The summary of a kiln run without a single board.
inline const std::string summaryOfNone =
    "0,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,"
    "000,000,0.000000,0.000000,0.000000,0.000000\r\n";
inline const std::string resultOfNone = "0, avg=0, sd=0";

}  // namespace mcmerge::test::boards
