#pragma once

// Data file contents and the values the reading takes from them, shared by the
// tests of the reading in memory and from a file, which must agree.

#include <string>
#include <string_view>
#include <vector>

#include "data/board_value_reader.h"

namespace mcmerge::test {

/// The text with its line ends and tabs made visible, to name a failing row.
inline std::string printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (c == '\t') shown += "\\t";
    else shown += c;
  }
  return "\"" + shown + "\"";
}

struct ReadCase {
  std::string content;
  std::vector<float> values;
  ReadEnd end;
};

inline const ReadCase readCases[] = {
    {"", {}, ReadEnd::complete},
    {"header without line end", {}, ReadEnd::complete},
    {"header\n", {}, ReadEnd::complete},
    // Values on the first line go with it.
    {"12.5,13\n", {}, ReadEnd::complete},
    {"h,1,2\n3", {3.0f}, ReadEnd::complete},
    {"h\n10.5,12.25,30\n", {10.5f, 12.25f, 30.0f}, ReadEnd::complete},
    {"h\r\n3,4\r\n", {3.0f, 4.0f}, ReadEnd::complete},
    {"h\n5", {5.0f}, ReadEnd::complete},
    // A trailing comma leaves only white space after it: the file ends normally.
    {"h\n12.5,13.0,\n", {12.5f, 13.0f}, ReadEnd::complete},
    {"h\r\n12.5,13.0,\r\n", {12.5f, 13.0f}, ReadEnd::complete},
    {"h\n12.5,13.0, \t\n\n", {12.5f, 13.0f}, ReadEnd::complete},
    {"h\n12.5,", {12.5f}, ReadEnd::complete},
    // Only commas separate: "11.0\n10.5" is one token and gives 11.0.
    {"h\n12.3,11.0\n10.5,9.8\n", {12.3f, 11.0f, 9.8f}, ReadEnd::complete},
    {"h\n\n\n7,8", {7.0f, 8.0f}, ReadEnd::complete},
    {"h\n12.5abc,  7\n", {12.5f, 7.0f}, ReadEnd::complete},
    {"h\n-0.5,+3,.25,4.,1e2\n", {-0.5f, 3.0f, 0.25f, 4.0f, 100.0f}, ReadEnd::complete},
    // A token that does not convert stops the file and keeps what came before.
    {"h\n12.5,,13.0\n", {12.5f}, ReadEnd::unreadableValue},
    {"h\n12.5,\n,13.0\n", {12.5f}, ReadEnd::unreadableValue},
    {"h\n,5\n", {}, ReadEnd::unreadableValue},
    {"h\n1,abc,2\n", {1.0f}, ReadEnd::unreadableValue},
    {"h\n1,abc\n", {1.0f}, ReadEnd::unreadableValue},
    {"h\n1,1e39,2\n", {1.0f}, ReadEnd::unreadableValue},
    {"h\n1,2,-1e39", {1.0f, 2.0f}, ReadEnd::unreadableValue},
    {"h\n12.5,nan,13.0\n", {12.5f}, ReadEnd::unreadableValue},
    {"h\n12.5,-INF,13.0\n", {12.5f}, ReadEnd::unreadableValue},
    {"h\nnan(0x1f),1\n", {}, ReadEnd::unreadableValue},
    {"h\n1,2,  infinity\n", {1.0f, 2.0f}, ReadEnd::unreadableValue},
};

}  // namespace mcmerge::test
