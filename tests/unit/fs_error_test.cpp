/*
 * Pins the exact text of a file system error and which error codes count as "not found".
 */
#include "fs/fs_error.h"

#include <gtest/gtest.h>

namespace mcmerge::fs {
namespace {

TEST(FileSystemErrorText, NamesOperationDescriptionAndEveryPath) {
  const std::error_code missing = std::make_error_code(std::errc::no_such_file_or_directory);
  // Taken from the system because the wording differs between platforms.
  const std::string description = missing.message();
  // Without paths the text ends after the description, with no trailing colon.
  EXPECT_EQ(fileSystemErrorText("directory_iterator::operator++", missing, {}),
            "directory_iterator::operator++: " + description);
  EXPECT_EQ(fileSystemErrorText("canonical", missing, {"/data/in"}), "canonical: " + description + ": \"/data/in\"");
  EXPECT_EQ(fileSystemErrorText("rename", missing, {"/in/3_045012.mc", "/merge/3_045012.mc"}),
            "rename: " + description + ": \"/in/3_045012.mc\", \"/merge/3_045012.mc\"");
  // Paths are shown as they are, not escaped: the operator should see the real name.
  EXPECT_EQ(FileSystemError("remove", missing, {"/in/a\"b"}).what(), "remove: " + description + ": \"/in/a\"b\"");
}

TEST(FileSystemErrorText, NotFoundAnswersAreMissingFilesAndPathsThroughFiles) {
  EXPECT_TRUE(isNotFound(std::make_error_code(std::errc::no_such_file_or_directory)));
  // The system's answer when a path runs through a regular file, as in "/in/a.mc/b", where nothing
  // can exist.
  EXPECT_TRUE(isNotFound(std::make_error_code(std::errc::not_a_directory)));
  // A refusal leaves open whether the file exists, so it must not pass for a missing one.
  EXPECT_FALSE(isNotFound(std::make_error_code(std::errc::permission_denied)));
  EXPECT_FALSE(isNotFound(std::error_code{}));
}

}  // namespace
}  // namespace mcmerge::fs
