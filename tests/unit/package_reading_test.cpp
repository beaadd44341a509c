// The packages of a kiln run as the report lists them: each data file's
// figures checked against the plain reference reading and statistics in
// double precision, and the files that cannot be read, or only in part.

#include "report/package_reading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "file_tree.h"
#include "fs/path_text.h"
#include "reference_package_figures.h"
#include "report/run_marks.h"
#include "report/wet_packages.h"
#include "report/wet_share.h"
#include "scoped_fault_hook.h"
#include "scoped_temp_dir.h"

namespace mcmerge {
namespace {

namespace stdfs = std::filesystem;

// How far the reading of a file gets. A whole file has an empty problem text, one stopped at a bad
// value has a problem text beside the figures of the boards before it, and an unreadable one has
// no figures.
enum class PackageOutcome { whole, stoppedAtABadValue, unreadable };

struct PackageCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* label;
  const char* content;  // nullptr: a directory stands under the name
  PackageOutcome outcome;
  // Whether the figures alone mark the package as wet under the default limits. A file stopped at
  // a bad value needs a look even when this is false; for an unreadable file it is not checked.
  bool wet;
};

class PackageReadingTest : public ::testing::TestWithParam<PackageCase> {
 protected:
  test::ScopedTempDir scratch_;
};

TEST_P(PackageReadingTest, FiguresAreThoseOfThePlainReading) {
  const PackageCase& testCase = GetParam();
  const DataFileName name(KilnRunId{3, 45}, 7);
  if (testCase.content != nullptr) {
    test::writeFile(scratch_.path() / name.text(), testCase.content);
  } else {
    // A directory makes the read itself fail with is_a_directory, whichever user runs the test;
    // taking away permissions would not stop root.
    stdfs::create_directory(scratch_.path() / name.text());
  }
  // The summary is listed and present on disk, so the single row expected below shows that package
  // 000 is passed over by its number and not because its file is absent.
  test::writeFile(scratch_.path() / "3_045000.mc", "passed over: the summary is no package");

  const std::vector<PackageRow> packages = readPackages(scratch_.path(), {DataFileName(KilnRunId{3, 45}, 0), name});

  // Must stop the test here, as front() of an empty vector is undefined.
  ASSERT_EQ(packages.size(), 1u);
  const PackageRow& package = packages.front();
  EXPECT_EQ(package.package, 7u);
  EXPECT_EQ(package.fileName, "3_045007.mc");
  EXPECT_FALSE(package.raisedFrom);
  switch (testCase.outcome) {
    case PackageOutcome::whole:
      EXPECT_EQ(package.problem, "");
      break;
    case PackageOutcome::stoppedAtABadValue:
      EXPECT_EQ(package.problem,
                "stopped at a value that cannot be read; the boards before it are shown, the rest of the file was "
                "skipped");
      break;
    case PackageOutcome::unreadable:
      EXPECT_FALSE(package.figures);
      EXPECT_TRUE(package.systemFailure);
      EXPECT_EQ(package.problem, "read: " + std::make_error_code(std::errc::is_a_directory).message() + ": \"" +
                                     fs::narrow(scratch_.path() / "3_045007.mc") + "\"");
      EXPECT_TRUE(needsALook(package, {}));
      // The checks below need figures and the content of the file, and this case has neither: its
      // content is nullptr.
      return;
  }
  EXPECT_FALSE(package.systemFailure);
  ASSERT_TRUE(package.figures);
  // The reference reads the same text on its own. The counts must agree exactly, while the average
  // and the deviation may differ by up to 1e-5.
  const test::ReferenceFigures reference = test::referenceFigures(testCase.content);
  EXPECT_EQ(package.figures->boardCount, reference.boards);
  EXPECT_NEAR(package.figures->average, reference.average, 1e-5);
  EXPECT_NEAR(package.figures->standardDeviation, reference.deviation, 1e-5);
  EXPECT_EQ(wetBoards(*package.figures, 19), reference.wet);
  EXPECT_EQ(marksOf(*package.figures, {}).wet, testCase.wet);
  // Either reason is enough. In StopsAtABadValue the boards read are 12 and 13, both dry, and the
  // three of 25 after the bad value do not count, so only the stop calls for a look.
  EXPECT_EQ(needsALook(package, {}), testCase.wet || testCase.outcome != PackageOutcome::whole);
}

// The rows fix both sides of the wet share: 1 board of 5 is 20 % and marks the package, while 2 of
// 11 is 18.2 % and does not. HeaderOnly and StopsAtTheFirstValue give no board at all, yet figures
// must still be there, with a count of 0.
INSTANTIATE_TEST_SUITE_P(
    Packages, PackageReadingTest,
    ::testing::Values(
        PackageCase{"Dry", "MC meter 2\n12.5,14,10.25,11\n", PackageOutcome::whole, false},
        // One board of five at 19 % or above: a share of 20 % marks it, though the average is 13.6 %.
        PackageCase{"WetByShare", "h\n10,11,12,15,20\n", PackageOutcome::whole, true},
        PackageCase{"WetByAverage", "h\r\n18.5,19.5,21,17.25\r\n", PackageOutcome::whole, true},
        PackageCase{"HeaderOnly", "only a header\n", PackageOutcome::whole, false},
        // -1 counts in the last bin as the summary counts it: 2 wet boards of 11, an average of 10 %.
        PackageCase{"NegativeCountsAsWetBoard", "h\n-1,30,9,9,9,9,9,9,9,9,9\n", PackageOutcome::whole, false},
        PackageCase{"StopsAtABadValue", "h\n12,13,x14,25,25,25\n", PackageOutcome::stoppedAtABadValue, false},
        PackageCase{"StopsAtTheFirstValue", "h\nn/a,25\n", PackageOutcome::stoppedAtABadValue, false},
        PackageCase{"ADirectoryUnderTheName", nullptr, PackageOutcome::unreadable, false}),
    [](const ::testing::TestParamInfo<PackageCase>& testInfo) { return std::string(testInfo.param.label); });

TEST(PackageReading, AFileThatFailsPartWayKeepsWhatWasReadAndSaysSo) {
  test::ScopedTempDir scratch;
  test::writeFile(scratch.path() / "3_045001.mc", "h\n12,13\n");
  test::writeFile(scratch.path() / "3_045002.mc", "h\n20,21\n");
  // The hook sees each call with its path; an error code it returns stands for the failure of that
  // call, and an empty one lets the call go on. Matching the file name as well leaves the second
  // file readable.
  const test::ScopedFaultHook hook([](std::string_view call, const std::filesystem::path& path) {
    if (call == "read" && path.filename() == "3_045001.mc") return std::make_error_code(std::errc::io_error);
    return std::error_code{};
  });

  const std::vector<PackageRow> packages = readPackages(
      scratch.path(), {DataFileName(KilnRunId{3, 45}, 1), DataFileName(KilnRunId{3, 45}, 2)});

  ASSERT_EQ(packages.size(), 2u) << "a file that fails is listed, and the next one still read";
  EXPECT_TRUE(packages[0].systemFailure);
  ASSERT_TRUE(packages[0].figures);
  // The fault strikes the first read, so neither of the two boards comes in. Unlike a directory
  // under the name, this failure leaves figures in place, and the problem text says that they are
  // partial.
  EXPECT_EQ(packages[0].figures->boardCount, 0u);
  EXPECT_EQ(packages[0].problem, "only the boards before a failed read: read: " +
                                     std::make_error_code(std::errc::io_error).message() + ": \"" +
                                     fs::narrow(scratch.path() / "3_045001.mc") + "\"");
  EXPECT_FALSE(packages[1].systemFailure);
  ASSERT_TRUE(packages[1].figures);
  EXPECT_EQ(packages[1].figures->boardCount, 2u);
}

// A package number, the numbers present in its run, and the number it should be shown as raised
// from, if any.
struct RaisedPackageCase {
  std::uint64_t package;
  std::vector<std::uint64_t> packages;
  std::optional<std::uint64_t> origin;
};

TEST(PackageReading, APackageTwoHundredAboveAnotherOfItsRunIsShownRaisedFromIt) {
  // The origin is found by going down in steps of 200 among the numbers present: 812 leads through
  // 612, 412 and 212 to 12. For 205 the step gives 5, which the run does not have, so there is no
  // origin.
  const RaisedPackageCase cases[] = {
      {212, {1, 12, 212}, 12},
      {412, {12, 212, 412}, 12},    // raised twice: from the meter's own number, not from 212
      {12, {1, 12, 212}, std::nullopt},
      {100, {100, 900}, std::nullopt},  // a raise that wrapped is taken for the meter's own number
      {200, {200}, std::nullopt},   // 000 is the summary, never a package's origin
      {812, {12, 212, 412, 612, 812}, 12},
      {201, {1, 2, 3}, 1},
      {205, {1, 2, 3}, std::nullopt},
  };
  for (const RaisedPackageCase& raise : cases) EXPECT_EQ(raisedFrom(raise.package, raise.packages), raise.origin) << raise.package;
}

TEST(WetPackages, KeepsOnlyRunsWithAWetOrUnreadablePackageAndOnlyThose) {
  SummaryRecord dry;
  dry.boardCount = 2;
  dry.histogram[4] = 2;
  dry.average = 12;
  // One of the two boards moves from bin 4 to bin 12 and the average stays at 12, so it is the
  // share of wet boards, 1 of 2, that marks this record.
  SummaryRecord wet = dry;
  wet.histogram[4] = 1;
  wet.histogram[12] = 1;
  KilnRunRow allDry{1, 1, "1_001000.mc", dry, ""};
  allDry.packages = std::vector<PackageRow>{{1, "1_001001.mc", std::nullopt, dry, ""}};
  KilnRunRow mixed{1, 2, "1_002000.mc", dry, ""};
  // One package of each kind: 1 is dry and must go, 2 is wet, 3 has no figures because its read
  // failed, and 4 has dry figures but a problem. The last three must stay.
  mixed.packages = std::vector<PackageRow>{{1, "1_002001.mc", std::nullopt, dry, ""},
                                           {2, "1_002002.mc", std::nullopt, wet, ""},
                                           {3, "1_002003.mc", std::nullopt, std::nullopt, "read: denied", true},
                                           {4, "1_002004.mc", std::nullopt, dry, "stopped at a value"}};

  const std::vector<KilnRunRow> kept = runsWithWetPackages({allDry, mixed}, {});

  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].run, 2u);
  // A run may have no package list, so this must hold before the list is read below.
  ASSERT_TRUE(kept[0].packages);
  std::vector<std::uint64_t> numbers;
  // Collected as they come, so the comparison also checks that the packages left keep their order.
  for (const PackageRow& package : *kept[0].packages) numbers.push_back(package.package);
  EXPECT_EQ(numbers, (std::vector<std::uint64_t>{2, 3, 4}));
}

}  // namespace
}  // namespace mcmerge
