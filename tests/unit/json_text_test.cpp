/*
 * Feeds jsonString one input at a time and compares the result with the exact JSON literal
 * expected for it. One parameterised test runs over two lists of cases, the first with ASCII text
 * and control characters, the second with well-formed and malformed UTF-8. A further input needs
 * only another case in a list, not another test.
 */
#include "cli/json_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mcmerge {
namespace {

struct JsonStringCase {
  const char* label;
  std::string text;
  // The whole literal, including the quotes that jsonString puts around the text.
  std::string json;
};
// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// the type. Messages then name a case by its label.
void PrintTo(const JsonStringCase& testCase, std::ostream* out) { *out << testCase.label; }

class JsonStringTest : public ::testing::TestWithParam<JsonStringCase> {};

TEST_P(JsonStringTest, QuotesAndEscapes) { EXPECT_EQ(jsonString(GetParam().text), GetParam().json); }

// The labels become part of the test names, so they must be unique within a list and hold only
// letters, digits or underscores. The text that starts with \0 is given its length of 4, because a
// string built from the pointer alone would end at the first zero byte and be empty.
INSTANTIATE_TEST_SUITE_P(
    Ascii, JsonStringTest,
    ::testing::Values(JsonStringCase{"Empty", "", "\"\""},
                      JsonStringCase{"Plain", "3_045012.mc", "\"3_045012.mc\""},
                      JsonStringCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                      JsonStringCase{"SlashAndDeleteStayAsTheyAre", "/x\x7f", "\"/x\x7f\""},
                      JsonStringCase{"LineBreaksAndTab", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
                      JsonStringCase{"OtherControlCharacters", std::string("\0\x01\x1b\x1f", 4),
                                     "\"\\u0000\\u0001\\u001b\\u001f\""}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// Well-formed UTF-8 passes as it is; every byte of anything else becomes U+FFFD,
// so the document stays valid JSON whatever a name holds.
INSTANTIATE_TEST_SUITE_P(
    Utf8, JsonStringTest,
    ::testing::Values(JsonStringCase{"TwoBytes", "\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},
                      JsonStringCase{"ThreeBytes", "\xe2\x89\xa5", "\"\xe2\x89\xa5\""},
                      JsonStringCase{"FourBytes", "\xf0\x9f\x8c\xb2", "\"\xf0\x9f\x8c\xb2\""},
                      JsonStringCase{"HighestCodePoint", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
                      JsonStringCase{"Latin1Byte", "caf\xe9.mc", "\"caf\\ufffd.mc\""},
                      JsonStringCase{"LoneContinuation", "\x80x", "\"\\ufffdx\""},
                      JsonStringCase{"CutShortAtTheEnd", "a\xe2\x89", "\"a\\ufffd\\ufffd\""},
                      JsonStringCase{"CutShortByAnotherCharacter", "\xe2\x89z", "\"\\ufffd\\ufffdz\""},
                      JsonStringCase{"OverlongTwoBytes", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
                      JsonStringCase{"OverlongThreeBytes", "\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},
                      JsonStringCase{"OverlongFourBytes", "\xf0\x80\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
                      JsonStringCase{"Surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
                      JsonStringCase{"AboveTheHighestCodePoint", "\xf4\x90\x80\x80",
                                     "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
                      JsonStringCase{"NeverALeadByte", "\xf5\xff", "\"\\ufffd\\ufffd\""}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

}  // namespace
}  // namespace mcmerge
