/*
 * Tests how data file names are parsed, composed, ordered and joined to paths. Fixed tables cover
 * chosen names, while two tests run a large generated set through both the matcher and a regular
 * expression that serves as reference. The set is built from three valid names by systematic
 * single edits and then by seeded random ones, so each run tests the same names. Whoever changes
 * the name rule has to change the reference pattern along with the matcher, or these two tests
 * fail.
 */
#include "data/data_file_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace mcmerge {
namespace {

using std::filesystem::path;
using namespace std::string_literals;

// The name rule as the operators know it, kept here as the reference that the
// hand-written matcher must agree with byte for byte.
const std::regex& dataFileNamePattern() {
  // Built once, on first use, since compiling a pattern is slow and thousands of names are
  // matched. The groups are kiln, run and package: "3_045012.mc" gives "3", "045" and "012".
  static const std::regex pattern(R"((\d)_(\d{3})(\d{3})\.mc)", std::regex::ECMAScript);
  return pattern;
}

// regex_match succeeds only if the pattern covers the whole name, so "3_045012.mcx" fails without
// anchors in the pattern. The iterators take in zero bytes inside the name as well.
bool referenceMatch(const std::string& name) {
  return std::regex_match(name.begin(), name.end(), dataFileNamePattern());
}

// Quotes a name for failure messages, so that blanks at the ends, control bytes and broken UTF-8
// can be seen.
std::string printable(const std::string& name) {
  std::string text;
  for (const char byte : name) {
    // Where char is signed, a byte such as 0xb2 is negative, and the shift below would then give a
    // negative index into the hex digits.
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7f) {
      text += byte;
    } else {
      const char* hex = "0123456789abcdef";
      text += "\\x";
      // High half first: 0xb2 gives index 11 and then 2, which reads "b2".
      text += hex[c >> 4];
      text += hex[c & 0xf];
    }
  }
  return "\"" + text + "\"";
}

// A valid name with the numbers and the description it must yield; the expected summary flag and
// package digits are worked out from these in the test.
struct ParsedName {
  std::string name;
  std::uint64_t kiln, run, package;
  std::string describe;
};

TEST(DataFileNameParse, DataFileNamesGiveTheirNumbersAndKeepTheirText) {
  const ParsedName cases[] = {
      {"3_045012.mc", 3, 45, 12, "kiln=3, run=45, pkg=12"},
      {"3_045000.mc", 3, 45, 0, "kiln=3, run=45, pkg=0"},
      {"0_000000.mc", 0, 0, 0, "kiln=0, run=0, pkg=0"},
      {"9_999999.mc", 9, 999, 999, "kiln=9, run=999, pkg=999"},
      // Leading zeros are decimal, never octal.
      {"1_010089.mc", 1, 10, 89, "kiln=1, run=10, pkg=89"},
  };
  for (const auto& c : cases) {
    const std::optional<DataFileName> name = DataFileName::parse(c.name);
    // Stops the test here, since the checks below dereference the optional and that is undefined
    // when it is empty.
    ASSERT_TRUE(name) << c.name;
    EXPECT_EQ(name->kilnRun(), (KilnRunId{c.kiln, c.run})) << c.name;
    EXPECT_EQ(name->package(), c.package) << c.name;
    EXPECT_EQ(name->text(), c.name);
    EXPECT_EQ(name->describe(), c.describe) << c.name;
    EXPECT_EQ(name->isSummary(), c.package == 0) << c.name;
    // Composed from its numbers, a parsed name is the same name.
    EXPECT_EQ(DataFileName(name->kilnRun(), name->package()), *name) << c.name;
    // In "3_045012.mc" the package starts at index 5, after the kiln digit, the underscore and
    // three run digits. The expected "012" shows that the digits keep their leading zeros, unlike
    // the number 12.
    EXPECT_EQ(name->packageDigits(), c.name.substr(5, 3)) << c.name;
  }
}

// Each name is one small step from a valid one. The last needs its s suffix: as a plain literal it
// would end at the zero byte, become "3_045012.mc" and be accepted.
TEST(DataFileNameParse, NearMissNamesAreNone) {
  const std::string nearMisses[] = {
      "3_045012.MC", "3_045012.Mc", "3_045012.mC", "x3_045012.mc", "3_045012.mc.bak", "3_045012.mcx",
      "13_045012.mc", "3_45012.mc", "3_0451012.mc", "3-045012.mc", "3_045-012.mc", " 3_045012.mc",
      "3_045012.mc ", "3_045012 .mc", "3_045012,mc", "3_045012mc", "3__45012.mc", "_3045012.mc",
      "3_045012.m", "3_045012.", "3_045012", "", ".mc", "in/3_045012.mc", "3_045012.mc/",
      "3_04501\xEF\xBC\x92.mc",  // full-width digit two
      "\xC2\xB3_045012.mc",      // superscript three
      "3_045012.mc\n", "3_045012.mc\0"s,
  };
  for (const auto& name : nearMisses) EXPECT_FALSE(DataFileName::parse(name)) << printable(name);
}

// Every name the matcher sees, checked against the reference pattern: the
// valid names with every byte replaced, removed or doubled, bytes added at
// every place, multi-byte digits put in place of ASCII ones, and random
// combinations of these.
std::vector<std::string> candidateNames() {
  const std::string seeds[] = {"3_045012.mc", "0_000000.mc", "9_999999.mc"};
  // Digits, the name's own characters, separators, control bytes and single bytes of multi-byte
  // digits. The s suffix on "\0" keeps the zero byte, which a plain literal would lose.
  const std::string bytes = "0159_.-mcMC /\\\t\n\r"s + "\0"s + "\x7f\x80\xb2\xbc\xc2\xef\xff"s + "xa,";
  const std::string wideDigits[] = {
      "\xEF\xBC\x90", "\xEF\xBC\x93",  // full-width 0 and 3
      "\xC2\xB2", "\xC2\xB9",          // superscript 2 and 1
      "\xD9\xA3",                      // Arabic-Indic 3
      "\xE2\x82\x85",                  // subscript 5
  };

  // A set drops the many duplicates and keeps the names sorted, so the index drawn further down
  // picks the same name on every run.
  std::set<std::string> names;
  for (const auto& seed : seeds) {
    names.insert(seed);
    // Runs one past the last byte so that text is also added at the end; edits that need an
    // existing byte check the position first.
    for (std::size_t at = 0; at <= seed.size(); ++at) {
      for (const char b : bytes) {
        std::string inserted = seed;
        inserted.insert(at, 1, b);
        names.insert(inserted);
        if (at < seed.size()) {
          std::string replaced = seed;
          replaced[at] = b;
          names.insert(replaced);
        }
      }
      for (const auto& wide : wideDigits) {
        if (at < seed.size()) names.insert(seed.substr(0, at) + wide + seed.substr(at + 1));
        names.insert(seed.substr(0, at) + wide + seed.substr(at));
      }
      if (at < seed.size()) {
        names.insert(seed.substr(0, at) + seed.substr(at + 1));
        // Doubles the byte: at position 0, "3_045012.mc" becomes "33_045012.mc".
        names.insert(seed.substr(0, at) + seed[at] + seed.substr(at));
      }
      // Cuts the seed at this position and keeps both halves; at position 0 the first half is the
      // empty name.
      names.insert(seed.substr(0, at));
      names.insert(seed.substr(at));
    }
  }

  // Raw engine output only, so the same names come out with every standard library.
  std::mt19937 random(20240307);
  // The count must not be zero, as it is the divisor. The slight bias of the remainder does not
  // matter here.
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // A copy taken before the loop adds to the set, so each random name starts from a seed or a
  // single edit of one, never from another random name.
  const std::vector<std::string> singles(names.begin(), names.end());
  for (int i = 0; i < 10000; ++i) {
    std::string name = singles[below(singles.size())];
    const std::size_t mutations = 1 + below(3);
    // Makes one to three edits, and stops early if erasing has emptied the name, as there would be
    // no position left to draw.
    for (std::size_t m = 0; m < mutations && !name.empty(); ++m) {
      const std::size_t at = below(name.size());
      switch (below(4)) {
        case 0: name[at] = bytes[below(bytes.size())]; break;
        case 1: name.insert(at, 1, bytes[below(bytes.size())]); break;
        case 2: name.erase(at, 1); break;
        // Writing a digit over a digit keeps a valid name valid, which adds to the accepted names.
        default: name[at] = static_cast<char>('0' + below(10)); break;
      }
    }
    names.insert(name);
  }
  return {names.begin(), names.end()};
}

// Compares only the yes or no answer; the numbers are checked in the next test.
TEST(DataFileName, MatcherAgreesWithThePatternOnGeneratedNames) {
  const std::vector<std::string> names = candidateNames();
  std::size_t accepted = 0;
  for (const auto& name : names) {
    const bool expected = referenceMatch(name);
    accepted += expected ? 1 : 0;
    EXPECT_EQ(isDataFileName(name), expected) << printable(name);
  }
  // The generated set must hold plenty of both kinds, or the agreement proves little.
  EXPECT_GT(accepted, 100u);
  // Cannot wrap below zero, because accepted counts some of these same names.
  EXPECT_GT(names.size() - accepted, 4000u);
}

// Checks that parse accepts exactly what the pattern accepts, and that its three numbers equal the
// captured groups read as decimals, so "045" must give 45.
TEST(DataFileName, ParseTakesTheNumbersThePatternCaptures) {
  for (const auto& name : candidateNames()) {
    // Holds iterators into the name, so it is valid only while that string lives unchanged.
    std::smatch groups;
    const bool matches = std::regex_match(name, groups, dataFileNamePattern());
    const std::optional<DataFileName> parsed = DataFileName::parse(name);
    ASSERT_EQ(parsed.has_value(), matches) << printable(name);
    if (!matches) continue;
    EXPECT_EQ(parsed->kiln(), std::stoull(groups[1].str())) << printable(name);
    EXPECT_EQ(parsed->run(), std::stoull(groups[2].str())) << printable(name);
    EXPECT_EQ(parsed->package(), std::stoull(groups[3].str())) << printable(name);
  }
}

struct ComposedName {
  std::uint64_t kiln, run, package;
  std::string name;
};

// The kiln is written without padding, run and package with at least three digits: run 7 becomes
// "007". The numbers must come back as given, even where the text is too wide to be parsed again.
TEST(DataFileNameCompose, NumbersComposeTheNameWithMinimumWidths) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  const ComposedName cases[] = {
      {3, 45, 0, "3_045000.mc"},
      {0, 7, 0, "0_007000.mc"},
      {3, 45, 12, "3_045012.mc"},
      {9, 999, 999, "9_999999.mc"},
      // Wider numbers keep every digit, although the name then no longer parses.
      {12, 1234, 5, "12_1234005.mc"},
      {most, most, most, "18446744073709551615_1844674407370955161518446744073709551615.mc"},
  };
  for (const auto& c : cases) {
    const DataFileName name({c.kiln, c.run}, c.package);
    EXPECT_EQ(name.text(), c.name) << c.name;
    EXPECT_EQ(name.kilnRun(), (KilnRunId{c.kiln, c.run})) << c.name;
    EXPECT_EQ(name.package(), c.package) << c.name;
  }
  EXPECT_EQ(DataFileName({most, 1}, 2).describe(), "kiln=18446744073709551615, run=1, pkg=2");
}

// Taking the summary changes the package alone and may be repeated: the summary of a summary
// equals itself.
TEST(DataFileNameSummary, TheSummaryNameIsPackageZeroOfTheSameRun) {
  const DataFileName data = *DataFileName::parse("3_045012.mc");
  EXPECT_FALSE(data.isSummary());
  const DataFileName summary = data.summary();
  EXPECT_EQ(summary.text(), "3_045000.mc");
  EXPECT_TRUE(summary.isSummary());
  EXPECT_EQ(summary.kilnRun(), data.kilnRun());
  EXPECT_EQ(summary.summary(), summary);
  EXPECT_EQ(data.withPackage(812).text(), "3_045812.mc");
}

// A directory that already ends in a slash gets no second one, and the name always forms the last
// element of the path.
TEST(DataFileNamePath, ADirectoryBeforeTheNameMakesItsPath) {
  const DataFileName name({3, 45}, 12);
  EXPECT_EQ(path("/merge") / name, path("/merge") / "3_045012.mc");
  EXPECT_EQ(path("/merge/") / name, path("/merge/3_045012.mc"));
  EXPECT_EQ((path("in") / "Odd NAME" / name).filename(), path("3_045012.mc"));
}

// Checks both directions of each pair, so an order that calls both names smaller fails.
TEST(DataFileNameOrder, OrdersByTheNamesBytes) {
  const std::pair<std::string, std::string> firstBeforeSecond[] = {
      {"3_045000.mc", "3_046000.mc"},
      {"3_046000.mc", "4_001000.mc"},
      {"3_045000.mc", "3_045001.mc"},
  };
  for (const auto& [first, second] : firstBeforeSecond) {
    const DataFileName a = *DataFileName::parse(first), b = *DataFileName::parse(second);
    EXPECT_TRUE(a < b) << first << " vs " << second;
    EXPECT_FALSE(b < a) << first << " vs " << second;
  }
  // Digits are characters, not numbers: a wider kiln orders by its first digit.
  EXPECT_TRUE(DataFileName({10, 0}, 0) < DataFileName({2, 0}, 0));
  // A name is not less than its equal, as sorting and ordered containers require of a strict
  // order.
  EXPECT_FALSE(DataFileName({3, 45}, 0) < DataFileName({3, 45}, 0));
}

}  // namespace
}  // namespace mcmerge
