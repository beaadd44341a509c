/*
 * Checks, with names going in and coming back as text, which names a data file can take as its
 * package number goes up in steps of 200, and in which order.
 */
#include "merge/package_raise.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/data_file_name.h"
#include "merge/merge_input_file.h"

namespace mcmerge {
namespace {

// The raised names of the data file named `name`, as text.
std::vector<std::string> raisedNamesOf(const std::string& name) {
  const std::optional<DataFileName> dataFile = DataFileName::parse(name);
  // A name that does not parse becomes a list of one message, so the comparison fails and shows
  // it, and the empty optional is not read.
  if (!dataFile) return {"not a data file name: " + name};
  std::vector<std::string> names;
  for (const DataFileName& raised : raisedNameCandidates(*dataFile)) names.push_back(raised.text());
  return names;
}

struct RaiseCase {
  std::string name;
  std::vector<std::string> candidates;
};

// From 850 the first step gives 1050, so 050, then 250, 450 and 650; the next would be 850 again.
// From 800 it gives 1000, so 000, the summary's number, which is left out: three names remain.
TEST(RaisedNameCandidates, RaiseBy200StepsModulo1000AndSkipTheSummaryNumber) {
  const RaiseCase cases[] = {
      {"3_045012.mc", {"3_045212.mc", "3_045412.mc", "3_045612.mc", "3_045812.mc"}},
      {"3_045850.mc", {"3_045050.mc", "3_045250.mc", "3_045450.mc", "3_045650.mc"}},
      {"3_045800.mc", {"3_045200.mc", "3_045400.mc", "3_045600.mc"}},
      {"3_045001.mc", {"3_045201.mc", "3_045401.mc", "3_045601.mc", "3_045801.mc"}},
      {"3_045200.mc", {"3_045400.mc", "3_045600.mc", "3_045800.mc"}},
      {"3_045999.mc", {"3_045199.mc", "3_045399.mc", "3_045599.mc", "3_045799.mc"}},
      // Kiln and run digits stay as they are, including ones that look like a package.
      {"0_000600.mc", {"0_000800.mc", "0_000200.mc", "0_000400.mc"}},
      {"9_999999.mc", {"9_999199.mc", "9_999399.mc", "9_999599.mc", "9_999799.mc"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(raisedNamesOf(c.name), c.candidates) << c.name;
  }
}

TEST(RaisedNameCandidates, NeverOfferTheOwnNameOrARepeat) {
  for (unsigned package = 1; package < 1000; ++package) {
    // Pads to three digits: 7 becomes 1007, then 007.
    const std::string digits = std::to_string(1000 + package).substr(1);
    const std::string name = "4_321" + digits + ".mc";
    const std::vector<std::string> candidates = raisedNamesOf(name);
    // Five numbers lie 200 apart in 1000. The file's own is not offered, and a multiple of 200
    // also loses 000.
    const std::size_t expectedCount = package % 200 == 0 ? 3 : 4;
    ASSERT_EQ(candidates.size(), expectedCount) << name;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      EXPECT_NE(candidates[i], name) << name;
      EXPECT_NE(candidates[i], "4_321000.mc") << name;
      EXPECT_EQ(candidates[i].substr(0, 5), "4_321") << name;
      // A step of 200 changes the hundreds digit alone, so the tens, the units and the suffix must
      // be the original's.
      EXPECT_EQ(candidates[i].substr(5 + 1), digits.substr(1) + ".mc") << name;
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(candidates[i], candidates[j]) << name;
    }
  }
}

// The candidates of a case are backup names here: the file's own name first, then the raised ones
// in their order.
TEST(BackupNamesOf, ASummaryHasItsOwnNameAloneAndDataItsWholeCycle) {
  const RaiseCase cases[] = {
      {"3_045000.mc", {"3_045000.mc"}},
      {"3_045800.mc", {"3_045800.mc", "3_045200.mc", "3_045400.mc", "3_045600.mc"}},
      {"9_999999.mc", {"9_999999.mc", "9_999199.mc", "9_999399.mc", "9_999599.mc", "9_999799.mc"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (const DataFileName& name : backupNamesOf(*DataFileName::parse(c.name))) names.push_back(name.text());
    EXPECT_EQ(names, c.candidates) << c.name;
  }
}

}  // namespace
}  // namespace mcmerge
