/*
 * Pins down how McFileId turns a file name into kiln, run and package numbers, composes a name
 * from such numbers, derives a summary identity and orders identities. The name rule is checked
 * twice: by hand-picked names, and by comparing isDataFileName and the parser with a regular
 * expression over a large generated set. candidateNames builds that set from a fixed seed, so both
 * generated tests see the same names on each run. The composing and ordering tests use small
 * tables of their own.
 */
#include "data/mc_file_id.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace mcmerge {
namespace {

using std::filesystem::path;
using namespace std::string_literals;

// The name rule as the operators know it, kept here as the reference that the
// hand-written matcher must agree with byte for byte.
const std::regex& dataFileNamePattern() {
  // Compiled once, on the first call, because thousands of names are matched against it. The three
  // groups are kiln, run and package, in the order the parse test reads them.
  static const std::regex pattern(R"((\d)_(\d{3})(\d{3})\.mc)", std::regex::ECMAScript);
  return pattern;
}

bool referenceMatch(const std::string& name) {
  // regex_match must consume the whole name, so 3_045012.mc.bak fails although it starts with a
  // valid name.
  return std::regex_match(name.begin(), name.end(), dataFileNamePattern());
}

// Keeps failure messages readable when a name holds control or non-ASCII bytes: byte 0xEF is
// written as \xef.
std::string printable(const std::string& name) {
  std::string text;
  for (const char byte : name) {
    // Where char is signed, a byte such as 0xEF is negative; without the cast the shift below
    // would give a negative index into the hex digits.
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7f) {
      text += byte;
    } else {
      const char* hex = "0123456789abcdef";
      text += "\\x";
      text += hex[c >> 4];
      text += hex[c & 0xf];
    }
  }
  return "\"" + text + "\"";
}

struct ParsedName {
  std::string name;
  std::uint64_t kiln, run, package;
  std::string describe;
};

TEST(McFileIdParse, DataFileNamesGiveTheirNumbersAndKeepThePathAsGiven) {
  const ParsedName cases[] = {
      {"3_045012.mc", 3, 45, 12, "kiln=3, run=45, pkg=12"},
      {"3_045000.mc", 3, 45, 0, "kiln=3, run=45, pkg=0"},
      {"0_000000.mc", 0, 0, 0, "kiln=0, run=0, pkg=0"},
      {"9_999999.mc", 9, 999, 999, "kiln=9, run=999, pkg=999"},
      // Leading zeros are decimal, never octal.
      {"1_010089.mc", 1, 10, 89, "kiln=1, run=10, pkg=89"},
  };
  for (const auto& c : cases) {
    // The same name is tried bare, below a directory that itself ends in .mc, and below a relative
    // path with a space and capitals.
    for (const path& given : {path(c.name), path("/merge/dir.mc") / c.name, path("in") / "Odd NAME" / c.name}) {
      const McFileId id(given);
      EXPECT_EQ(id.kiln, c.kiln) << given;
      EXPECT_EQ(id.run, c.run) << given;
      EXPECT_EQ(id.package, c.package) << given;
      EXPECT_EQ(id.path, given) << given;
      // Path equality compares component by component and would overlook a doubled separator;
      // comparing the native strings shows that the path is kept character for character.
      EXPECT_EQ(id.path.native(), given.native()) << given;
      EXPECT_EQ(id.describe(), c.describe) << given;
      EXPECT_EQ(id.isSummary(), c.package == 0) << given;
    }
  }
}

TEST(McFileIdParse, NearMissNamesAreRejectedWithTheFileNameInTheMessage) {
  const std::string nearMisses[] = {
      "3_045012.MC", "3_045012.Mc", "3_045012.mC", "x3_045012.mc", "3_045012.mc.bak", "3_045012.mcx",
      "13_045012.mc", "3_45012.mc", "3_0451012.mc", "3-045012.mc", "3_045-012.mc", " 3_045012.mc",
      "3_045012.mc ", "3_045012 .mc", "3_045012,mc", "3_045012mc", "3__45012.mc", "_3045012.mc",
      "3_045012.m", "3_045012.", "3_045012", "", ".mc",
      "3_04501\xEF\xBC\x92.mc",  // full-width digit two
      "\xC2\xB3_045012.mc",      // superscript three
      "3_045012.mc\n",
  };
  for (const auto& name : nearMisses) {
    // For the empty name this gives "/data/in/", whose filename() is empty, so the expected
    // message starts directly with " is not a valid .mc file".
    const path given = path("/data/in") / name;
    try {
      const McFileId id(given);
      ADD_FAILURE() << printable(name) << " was accepted as kiln " << id.kiln;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), given.filename().string() + " is not a valid .mc file") << printable(name);
    }
  }
}

TEST(McFileIdParse, OnlyTheLastComponentIsExamined) {
  // A trailing slash makes the last component empty, so the valid name before it doesn't count.
  EXPECT_THROW(McFileId(path("/merge/3_045012.mc/")), std::invalid_argument);
  EXPECT_THROW(McFileId(path("/merge/3_045012.mc/notes.txt")), std::invalid_argument);
  try {
    McFileId(path("/merge/3_045012.mc/notes.txt"));
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "notes.txt is not a valid .mc file");
  }
  EXPECT_EQ(McFileId(path("/x_1/2.mc/3_045012.mc")).package, 12u);
}

TEST(McFileIdParse, AFailedParseLeavesThePathAndZeroNumbers) {
  McFileId id(path("/merge/7_123456.mc"));
  // Numbers that start out nonzero are what make the zeros below meaningful: they must come from
  // the failed parse, not from construction.
  ASSERT_EQ(id.kiln, 7u);
  EXPECT_THROW(id.parse(path("/merge/readme.txt")), std::invalid_argument);
  EXPECT_EQ(id.path, path("/merge/readme.txt"));
  EXPECT_EQ(id.kiln, 0u);
  EXPECT_EQ(id.run, 0u);
  EXPECT_EQ(id.package, 0u);

  // The same object can be parsed again after a failure.
  id.parse(path("2_001002.mc"));
  EXPECT_EQ(id.describe(), "kiln=2, run=1, pkg=2");
}

TEST(McFileIdParse, DefaultIdentityIsEmpty) {
  const McFileId id;
  EXPECT_EQ(id.describe(), "kiln=0, run=0, pkg=0");
  EXPECT_TRUE(id.path.empty());
}

// Every name the matcher sees, checked against the reference pattern: the
// valid names with every byte replaced, removed or doubled, bytes added at
// every place, multi-byte digits put in place of ASCII ones, and random
// combinations of these.
std::vector<std::string> candidateNames() {
  const std::string seeds[] = {"3_045012.mc", "0_000000.mc", "9_999999.mc"};
  // The s suffix on "\0" keeps the NUL as a string of length one; as a plain literal it would end
  // at once and add nothing.
  const std::string bytes = "0159_.-mcMC /\\\t\n\r"s + "\0"s + "\x7f\x80\xb2\xbc\xc2\xef\xff"s + "xa,";
  const std::string wideDigits[] = {
      "\xEF\xBC\x90", "\xEF\xBC\x93",  // full-width 0 and 3
      "\xC2\xB2", "\xC2\xB9",          // superscript 2 and 1
      "\xD9\xA3",                      // Arabic-Indic 3
      "\xE2\x82\x85",                  // subscript 5
  };

  // The set drops duplicates, since different edits often give the same name, and its sorted order
  // gives the random picks below a fixed list to index.
  std::set<std::string> names;
  for (const auto& seed : seeds) {
    names.insert(seed);
    // Runs one place past the last byte so that insertions also append. Replacing and removing
    // need an existing byte, hence the at < seed.size() checks.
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
        // Doubles the byte at this place: for at = 0, 3_045012.mc becomes 33_045012.mc.
        names.insert(seed.substr(0, at) + seed[at] + seed.substr(at));
      }
      // Adds each prefix and each suffix of the seed, from the empty name to the whole one.
      names.insert(seed.substr(0, at));
      names.insert(seed.substr(at));
    }
  }

  // Raw engine output only, so the same names come out with every standard library.
  std::mt19937 random(20240307);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // A snapshot, so random names are built from the single edits only and not from each other. One
  // to three further edits follow each pick.
  const std::vector<std::string> singles(names.begin(), names.end());
  for (int i = 0; i < 10000; ++i) {
    std::string name = singles[below(singles.size())];
    const std::size_t mutations = 1 + below(3);
    // An erase can leave the name empty, and below(0) would then divide by zero, so the edits stop
    // there.
    for (std::size_t m = 0; m < mutations && !name.empty(); ++m) {
      const std::size_t at = below(name.size());
      switch (below(4)) {
        case 0: name[at] = bytes[below(bytes.size())]; break;
        case 1: name.insert(at, 1, bytes[below(bytes.size())]); break;
        case 2: name.erase(at, 1); break;
        // Writes any of the ten digits, while the byte list holds only 0, 1, 5 and 9. On a digit's
        // place this keeps a valid name valid.
        default: name[at] = static_cast<char>('0' + below(10)); break;
      }
    }
    names.insert(name);
  }
  return {names.begin(), names.end()};
}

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
  // The single edits alone give 69 valid names, 25 from 3_045012.mc and 22 from each other seed,
  // so the first bound also depends on the random names. The subtraction can't wrap, since
  // accepted never exceeds the number of names.
  EXPECT_GT(names.size() - accepted, 4000u);
}

#ifdef _WIN32
constexpr const char* pathSeparators = "/\\";
#else
constexpr const char* pathSeparators = "/";
#endif

TEST(DataFileName, ParseTakesTheNumbersThePatternCaptures) {
  for (const auto& name : candidateNames()) {
    // With a slash in front, /3_045012.mc fails the pattern as a string, yet its last path
    // component is a valid name, so the two sides would not be judging the same text.
    if (name.find_first_of(pathSeparators) != std::string::npos) continue;  // would name a directory level
    std::smatch groups;
    const bool matches = std::regex_match(name, groups, dataFileNamePattern());
    const path given = path("/merge") / name;
    if (!matches) {
      // The braces matter: McFileId(given) as a statement would declare a new, default-constructed
      // variable named given, and nothing would be parsed.
      EXPECT_THROW(McFileId{given}, std::invalid_argument) << printable(name);
      continue;
    }
    const McFileId id(given);
    // stoull reads base ten by default, so the group "045" gives 45.
    EXPECT_EQ(id.kiln, std::stoull(groups[1].str())) << printable(name);
    EXPECT_EQ(id.run, std::stoull(groups[2].str())) << printable(name);
    EXPECT_EQ(id.package, std::stoull(groups[3].str())) << printable(name);
  }
}

struct ComposedName {
  std::uint64_t kiln, run, package;
  std::string name;
};

// The kiln takes at least one digit, the run and the package at least three each, filled with
// zeros: 3, 45 and 12 give 3_045012.mc.
TEST(McFileIdCompose, NumbersComposeTheNameWithMinimumWidths) {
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
    const McFileId id(c.kiln, c.run, c.package);
    EXPECT_EQ(id.path.string(), c.name) << c.name;
    EXPECT_FALSE(id.path.has_parent_path()) << c.name;
    EXPECT_EQ(id.kiln, c.kiln) << c.name;
    EXPECT_EQ(id.run, c.run) << c.name;
    EXPECT_EQ(id.package, c.package) << c.name;
  }
  EXPECT_EQ(McFileId(most, 1, 2).describe(), "kiln=18446744073709551615, run=1, pkg=2");
}

TEST(McFileIdCompose, ComposingAParsedIdentityGivesItsNameBack) {
  for (const std::string name : {"3_045012.mc", "0_000000.mc", "9_999999.mc", "5_100001.mc"}) {
    const McFileId parsed(path("/merge") / name);
    // Parsing drops the leading zeros and composing restores them: 045 becomes 45 and then 045
    // again.
    EXPECT_EQ(McFileId(parsed.kiln, parsed.run, parsed.package).path.string(), name) << name;
  }
}

TEST(McFileIdSummary, SummaryIdentityIsPackageZeroWithTheBareName) {
  const McFileId data(path("/merge/3_045012.mc"));
  EXPECT_FALSE(data.isSummary());
  const McFileId summary = data.summaryId();
  EXPECT_EQ(summary.kiln, 3u);
  EXPECT_EQ(summary.run, 45u);
  EXPECT_EQ(summary.package, 0u);
  EXPECT_TRUE(summary.isSummary());
  EXPECT_EQ(summary.describe(), "kiln=3, run=45, pkg=0");
  // The summary's path has lost the /merge directory of the identity it came from.
  EXPECT_EQ(summary.path.string(), "3_045000.mc");

  const McFileId ownSummary(path("/merge/3_045000.mc"));
  EXPECT_TRUE(ownSummary.isSummary());
  const McFileId again = ownSummary.summaryId();
  EXPECT_EQ(again.describe(), ownSummary.describe());
  EXPECT_EQ(again.path.string(), "3_045000.mc");
  // Neither comes before the other, although one path has a directory and the other has none: the
  // order treats them as equivalent.
  EXPECT_FALSE(again < ownSummary);
  EXPECT_FALSE(ownSummary < again);

  for (const std::uint64_t package : {1u, 200u, 999u}) {
    EXPECT_FALSE(McFileId(3, 45, package).isSummary()) << package;
  }
}

// Both directions are stated, because two false values mean equivalent names, which a single
// comparison could not tell from the right one coming first.
struct OrderCase {
  path left, right;
  bool leftFirst, rightFirst;
};

TEST(McFileIdOrder, OrdersByFileNameBytesAlone) {
  const OrderCase cases[] = {
      {"3_045000.mc", "3_046000.mc", true, false},
      {"3_046000.mc", "4_001000.mc", true, false},
      {"/merge/3_045000.mc", McFileId(3, 45, 0).path, false, false},
      // The directory takes no part, even when it would order the other way.
      {"/z/3_045000.mc", "/a/3_046000.mc", true, false},
      {"/a/b/c/9_999000.mc", "/9_999000.mc", false, false},
      // A proper prefix comes first; letters are not folded; bytes count unsigned.
      {"3_045000.m", "3_045000.mc", true, false},
      {"Z", "a", true, false},
      {"z", "\xC3\xA9", true, false},
      // Digits are characters, not numbers.
      {"10_000000.mc", "2_000000.mc", true, false},
  };
  for (const auto& c : cases) {
    // The paths are assigned directly because names such as "Z" or "3_045000.m" would make the
    // parsing constructor throw.
    McFileId left, right;
    left.path = c.left;
    right.path = c.right;
    // Numbers that disagree with the names must not change the answer.
    left.kiln = 9;
    // In the first case the left name sorts first although its kiln number is 9 against 1, so an
    // order that looked at the numbers would fail here.
    right.kiln = 1;
    EXPECT_EQ(left < right, c.leftFirst) << c.left << " vs " << c.right;
    EXPECT_EQ(right < left, c.rightFirst) << c.left << " vs " << c.right;
  }
}

}  // namespace
}  // namespace mcmerge
