// The result of a run must not depend on the order in which a file system
// lists names (hash order on one, creation order on another, name order on a
// third): which arriving file meets a taken name first decides the raised
// names, and the order of single-precision additions decides a summary's
// digits. Files are handled and read in ascending name order.

#include <filesystem>
#include <map>
#include <string>

#include "merge_lines.h"
#include "tool_test.h"

namespace mcmerge::test {
namespace {

using Tree = std::map<std::string, std::string>;
using namespace lines;

using NameOrderTest = ToolTest;

TEST_F(NameOrderTest, FilesAreMergedAndReadInAscendingNameOrder) {
  // Made in descending name order, so that a listing in the order of making
  // differs from the name order, as does a hashed one most of the time.
  writeFile(merge() / "3_045999.mc", "big\n16777216\n");
  writeFile(merge() / "3_045012.mc", "other data\n");
  writeFile(in() / "3_045212.mc", "second\n1\n");
  writeFile(in() / "3_045012.mc", "first\n1\n");

  const ToolRun result = run(standardArguments(false));

  EXPECT_EQ(result.exitStatus, 0);
  // 3_045012.mc comes first and takes the first raised name; 3_045212.mc then
  // finds its own name taken. In single precision, 1 + 1 + 16777216 is
  // 16777218, while 16777216 + 1 + 1 would be 16777216.
  EXPECT_EQ(result.output,
            startOfRun(false) + found("3_045012.mc") + identity("kiln=3, run=45, pkg=12") +
                raising("3_045012.mc", "3_045212.mc") + moving("3_045012.mc", "3_045212.mc") +
                scheduling("3_045000.mc") + found("3_045212.mc") + identity("kiln=3, run=45, pkg=212") +
                raising("3_045212.mc", "3_045412.mc") + moving("3_045212.mc", "3_045412.mc") +
                scheduling("3_045000.mc") + removalPhase + rebuildPhase +
                rebuilding("kiln=3, run=45, pkg=0", "3_045000.mc") + reading("kiln=3, run=45, pkg=12", "3_045012.mc", 0) +
                reading("kiln=3, run=45, pkg=212", "3_045212.mc", 1) +
                reading("kiln=3, run=45, pkg=412", "3_045412.mc", 1) +
                reading("kiln=3, run=45, pkg=999", "3_045999.mc", 1) + boardTotals("3, avg=5.59241e+06, sd=7.90886e+06") +
                report(1, 0, 2, 2, 4, 3));
  EXPECT_EQ(readTree(merge()),
            (Tree{{"3_045999.mc", "big\n16777216\n"},
                  {"3_045012.mc", "other data\n"},
                  {"3_045212.mc", "first\n1\n"},
                  {"3_045412.mc", "second\n1\n"},
                  {"3_045000.mc", readFile(merge() / "3_045000.mc")}}));
  const std::string summary = readFile(merge() / "3_045000.mc");
  EXPECT_NE(summary.find(",16777218.000000,"), std::string::npos) << summary;
}

}  // namespace
}  // namespace mcmerge::test
