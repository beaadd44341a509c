#include "fs/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace mcmerge::fs {
namespace {

TEST(QuotedPath, EscapesQuotesAndBackslashesAndShowsOddBytesEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"/data/in/3_045012.mc", R"("/data/in/3_045012.mc")"},
      {"with space/and\ttab", R"("with space/and\x09tab")"},
      {R"(/in/a"b)", R"("/in/a\"b")"},
      {R"(/in/a\b)", R"("/in/a\\b")"},
      {R"("\")", R"("\"\\\"")"},
      {R"(C:\merge\"odd"\)", R"("C:\\merge\\\"odd\"\\")"},
      {"/in/caf\xC3\xA9'`$", "\"/in/caf\xC3\xA9'`$\""},
      // A name that spells an escape stays apart from the byte it spells.
      {R"(/in/a\x1B)", R"("/in/a\\x1B")"},
      {"/in/a\x1B", R"("/in/a\x1B")"},
      {"evil\n-> Done!\x1B[31mX\x1B[0m.mc", R"("evil\x0A-> Done!\x1B[31mX\x1B[0m.mc")"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(quoted(fromNarrow(text)), expected) << text;
    EXPECT_EQ(quoted(std::string_view(text)), expected) << text;
  }
}

TEST(PrintableText, EscapesControlBytesAndBytesThatAreNotUtf8) {
  struct Case {
    std::string text;
    std::string expected;
    std::string expectedKeepingTabs;
  };
  const Case cases[] = {
      {"", "", ""},
      {"3_045012.mc", "3_045012.mc", "3_045012.mc"},
      {"/data/in dir/~a-b_c.mc", "/data/in dir/~a-b_c.mc", "/data/in dir/~a-b_c.mc"},
      {R"(C:\merge\x41)", R"(C:\merge\x41)", R"(C:\merge\x41)"},
      // Every control byte and DEL; a tab only when it is not kept.
      {std::string("\0\x01\x07\x08", 4), R"(\x00\x01\x07\x08)", R"(\x00\x01\x07\x08)"},
      {"a\tb\nc\rd\x1B[31m\x1F\x7F", R"(a\x09b\x0Ac\x0Dd\x1B[31m\x1F\x7F)", "a\tb\\x0Ac\\x0Dd\\x1B[31m\\x1F\\x7F"},
      // Well-formed multibyte characters of each length, at the edges of their ranges.
      {"\xC2\x80\xDF\xBF", "\xC2\x80\xDF\xBF", "\xC2\x80\xDF\xBF"},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
       "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
      // A lone continuation byte, bytes that start nothing, a Latin-1 name.
      {"\x80", R"(\x80)", R"(\x80)"},
      {"\xFE\xFF", R"(\xFE\xFF)", R"(\xFE\xFF)"},
      {"caf\xE9.mc", R"(caf\xE9.mc)", R"(caf\xE9.mc)"},
      // Overlong forms.
      {"\xC0\xAF", R"(\xC0\xAF)", R"(\xC0\xAF)"},
      {"\xC1\xBF", R"(\xC1\xBF)", R"(\xC1\xBF)"},
      {"\xE0\x80\xAF", R"(\xE0\x80\xAF)", R"(\xE0\x80\xAF)"},
      {"\xF0\x8F\xBF\xBF", R"(\xF0\x8F\xBF\xBF)", R"(\xF0\x8F\xBF\xBF)"},
      // Surrogates and code points past U+10FFFF.
      {"\xED\xA0\x80", R"(\xED\xA0\x80)", R"(\xED\xA0\x80)"},
      {"\xED\xBF\xBF", R"(\xED\xBF\xBF)", R"(\xED\xBF\xBF)"},
      {"\xF4\x90\x80\x80", R"(\xF4\x90\x80\x80)", R"(\xF4\x90\x80\x80)"},
      {"\xF5\x80\x80\x80", R"(\xF5\x80\x80\x80)", R"(\xF5\x80\x80\x80)"},
      // Sequences cut off by the end of the text or by another character.
      {"a\xC3", R"(a\xC3)", R"(a\xC3)"},
      {"\xE2\x82", R"(\xE2\x82)", R"(\xE2\x82)"},
      {"\xF0\x9F\x98", R"(\xF0\x9F\x98)", R"(\xF0\x9F\x98)"},
      {"\xE2\x82z\xE2\x82\xAC", "\\xE2\\x82z\xE2\x82\xAC", "\\xE2\\x82z\xE2\x82\xAC"},
      {"\xC3\n", R"(\xC3\x0A)", R"(\xC3\x0A)"},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(printable(testCase.text), testCase.expected) << testCase.text;
    EXPECT_EQ(printable(testCase.text, Tabs::kept), testCase.expectedKeepingTabs) << testCase.text;
  }
}

}  // namespace
}  // namespace mcmerge::fs
