/*
 * Checks that UTF-8 is recognised in either letter case, with a hyphen, an underscore or no
 * separator, while a longer name such as "UTF-8x" is refused.
 */
#include "cli/terminal_character_set.h"

#include <gtest/gtest.h>

#include <string>

namespace mcmerge {
namespace {

TEST(TerminalCharacterSet, KnowsUtf8ByEverySpellingAndNothingElse) {
  for (const char* utf8 : {"UTF-8", "utf-8", "UTF8", "utf8", "Utf_8"}) EXPECT_TRUE(isUtf8CodesetName(utf8)) << utf8;
  for (const char* other : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "UTF-16", "CP1252", "", "UTF-8x"})
    EXPECT_FALSE(isUtf8CodesetName(other)) << other;
}

}  // namespace
}  // namespace mcmerge
