#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "file_tree.h"
#include "fs/path_text.h"
#include "scoped_temp_dir.h"
#include "tool_run.h"

/// Ends a test that takes rights away from the tool, by permission bits and by
/// running it as an unprivileged user, as skipped where the system has neither
/// (Windows).
#define MCMERGE_SKIP_WITHOUT_UNPRIVILEGED_USER() \
  if (!::mcmerge::test::canRunAsOtherUser)       \
  GTEST_SKIP() << "Windows has neither the user 'nobody' nor permission bits that take rights away"

namespace mcmerge::test {

/// A test name from a case's `label`: letters and digits kept, the rest as underscores.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& parameter) {
  std::string name = parameter.param.label;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

/// A scratch directory with the usual three places (in, merge, backup below it)
/// and shorthands to run the tool there and read its output in canonical form.
class ToolTest : public ::testing::Test {
 public:
  /// The report at the end of a run that got through all its phases; the
  /// count of files left by errors shows only when there are any.
  static std::string report(unsigned summaries, unsigned backups, unsigned moved, unsigned duplicates,
                            unsigned dataFiles, unsigned boards, unsigned leftByErrors = 0) {
    std::string text = "\nNumber of summary files rebuilt in merge dir ......... " + std::to_string(summaries);
    text += "\nNumber of .mc backup files created ................... " + std::to_string(backups);
    text += "\nNumber of .mc files moved from input to merge dir .... " + std::to_string(moved);
    text += "\nNumber of .mc files with duplicate package numbers ... " + std::to_string(duplicates);
    text += "\nNumber of .mc data files processed ................... " + std::to_string(dataFiles);
    text += "\nNumber of individual moisture board values ........... " + std::to_string(boards);
    if (leftByErrors > 0) text += "\nNumber of .mc files left in input dir by errors ...... " + std::to_string(leftByErrors);
    return text + "\n\nDone!\n\n";
  }

 protected:
  std::filesystem::path root() const { return scratch_.path(); }
  std::filesystem::path in() const { return root() / "in"; }
  std::filesystem::path merge() const { return root() / "merge"; }
  std::filesystem::path backup() const { return root() / "backup"; }

  /// Runs `binary` and keeps its result; the output is in canonical form.
  ToolRun run(const std::vector<std::string>& arguments, const ToolOptions& options = {},
              const std::string& binary = toolBinary) {
    ToolRun result = runTool(binary, arguments, options);
    result.output = canonicalOutput(result.output, root());
    EXPECT_EQ(result.errorOutput, "") << "the tool writes nothing to standard error";
    return result;
  }

  /// The standard start of a run's output, up to and including the "Reading
  /// from" line, for directories that exist already (the backup one only when
  /// `withBackup`).
  std::string startOfRun(bool withBackup) const {
    std::string text =
        "Veldor Moisture Meter Merge\nBuilt <build time>.\n\n"
        "- input directory:\t<tmp>/in\n"
        "- output directory:\t<tmp>/merge\n"
        "- backup directory:\t" +
        std::string(withBackup ? "<tmp>/backup" : "") +
        "\n\n"
        "-> validating directory \"<tmp>/in\"\n-> using path \"<tmp>/in\"\n"
        "-> validating directory \"<tmp>/merge\"\n-> using path \"<tmp>/merge\"\n";
    if (withBackup) text += "-> validating directory \"<tmp>/backup\"\n-> using path \"<tmp>/backup\"\n";
    text += "\nReading from \"<tmp>/in\" and merging into \"<tmp>/merge\"...\n";
    return text;
  }

  std::vector<std::string> standardArguments(bool withBackup) const {
    std::vector<std::string> arguments{fs::narrow(in()), fs::narrow(merge())};
    if (withBackup) arguments.push_back(fs::narrow(backup()));
    return arguments;
  }

  void SetUp() override {
    std::filesystem::create_directories(in());
    std::filesystem::create_directories(merge());
  }

 private:
  ScopedTempDir scratch_;
};

}  // namespace mcmerge::test
