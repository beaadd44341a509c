/*
 * Runs the argument parser over a table of command lines and compares what it returns with what
 * each row expects. Every row goes through one test body, which offers the same two options and
 * collects in a string what their handlers were given. The refusal functions turn the parser's
 * arguments into plain text, so a row can check both which refusal was chosen and what was passed
 * to it.
 */
#include "cli/option_parser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace mcmerge {
namespace {

using ParsedRequest = ParsedArguments::Request;
using Words = std::vector<std::string>;

// Refusals that show what the parser handed over.
std::string unknown(std::string_view argument) { return "unknown " + std::string(argument); }
// The brackets make an empty value visible: "--size=" gives "unreadable --size []".
std::string unreadable(const OptionRule& option, std::string_view value) {
  return "unreadable " + std::string(option.name) + " [" + std::string(value) + "]";
}
std::string missing(const OptionRule& option) { return "missing " + std::string(option.name); }
constexpr RefusalWording wording{unknown, unreadable, missing};

struct ParseCase {
  const char* label;
  Words arguments;
  ParsedRequest request;
  Words operands;
  std::string applied;  // each option applied, in order, as name=value
  std::string refusal;
};
// gtest finds this by the type of its argument and uses it to print a row; otherwise it would fall
// back to printing the raw bytes of the struct.
void PrintTo(const ParseCase& testCase, std::ostream* out) { *out << testCase.label; }

class ParseArgumentsTest : public ::testing::TestWithParam<ParseCase> {};

// A program with one option that takes no value, and has a short name, and one whose value must be digits.
TEST_P(ParseArgumentsTest, ReadsOptionsOperandsAndRefusals) {
  const ParseCase& expected = GetParam();
  std::string applied;
  // Both handlers write to the string before they answer, so a value that is then refused still
  // appears in it. For "--size=x" the handler notes "--size=x;" and returns false, which the
  // parser turns into a refusal. An option without a value is handed an empty one, hence
  // "--loud=;".
  const OptionRule options[] = {
      {"--loud", "", [&](std::string_view value) { applied += "--loud=" + std::string(value) + ";"; return true; },
       "-l"},
      {"--size", "--size=N",
       [&](std::string_view value) {
         applied += "--size=" + std::string(value) + ";";
         return !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
       }},
  };

  const ParsedArguments parsed = parseArguments(expected.arguments, options, wording);

  EXPECT_EQ(parsed.request, expected.request);
  EXPECT_EQ(parsed.refusal, expected.refusal);
  // After a refusal the operands are left unchecked, so rows that expect one list none, even where
  // an operand came before it.
  if (expected.request != ParsedRequest::refused) {
    EXPECT_EQ(parsed.operands, expected.operands);
  }
  EXPECT_EQ(applied, expected.applied);
}

// The label becomes part of the test's name, so it must be unique within the suite and made of
// letters and digits. In EndOfOptions the first "--" is dropped and everything after it is an
// operand, a second "--" included.
INSTANTIATE_TEST_SUITE_P(
    Rules, ParseArgumentsTest,
    ::testing::Values(
        ParseCase{"OperandsInOrderAroundOptions", {"a", "--loud", "b", "--size=3", "c"}, ParsedRequest::run, {"a", "b", "c"},
                  "--loud=;--size=3;", ""},
        ParseCase{"ValueAsNextArgument", {"--size", "12", "a"}, ParsedRequest::run, {"a"}, "--size=12;", ""},
        ParseCase{"NextArgumentIsTheValueWhateverItIs", {"--size", "--loud", "a"}, ParsedRequest::refused, {},
                  "--size=--loud;", "unreadable --size [--loud]"},
        ParseCase{"EmptyValueAfterEquals", {"--size=", "a"}, ParsedRequest::refused, {}, "--size=;", "unreadable --size []"},
        ParseCase{"ValueMissingAtTheEnd", {"a", "--size"}, ParsedRequest::refused, {}, "", "missing --size"},
        ParseCase{"ValueForAnOptionWithoutOne", {"--loud=yes"}, ParsedRequest::refused, {}, "", "unknown --loud=yes"},
        ParseCase{"UnknownOption", {"a", "--quiet", "--size=x"}, ParsedRequest::refused, {}, "", "unknown --quiet"},
        ParseCase{"PrefixIsNoOption", {"--siz=3"}, ParsedRequest::refused, {}, "", "unknown --siz=3"},
        ParseCase{"LoneDash", {"-"}, ParsedRequest::refused, {}, "", "unknown -"},
        ParseCase{"EndOfOptions", {"--", "--size", "-h", "--"}, ParsedRequest::run, {"--size", "-h", "--"}, "", ""},
        ParseCase{"ShortName", {"a", "-l", "b"}, ParsedRequest::run, {"a", "b"}, "--loud=;", ""},
        ParseCase{"ShortNameTakesNoValue", {"-l=yes"}, ParsedRequest::refused, {}, "", "unknown -l=yes"},
        ParseCase{"ShortNamesAreNotJoined", {"-lh"}, ParsedRequest::refused, {}, "", "unknown -lh"},
        ParseCase{"ShortNameAfterEndOfOptions", {"--", "-l"}, ParsedRequest::run, {"-l"}, "", ""}),
    [](const ::testing::TestParamInfo<ParseCase>& testCase) { return std::string(testCase.param.label); });

// Asking for help does not end the reading: the operand after "-h" is still collected, and a bad
// value after it still refuses. A refusal does end it, so in FirstRefusalEndsTheReading the
// handler for --size is not called.
INSTANTIATE_TEST_SUITE_P(
    HelpAndVersion, ParseArgumentsTest,
    ::testing::Values(
        ParseCase{"LongHelp", {"a", "--help"}, ParsedRequest::help, {"a"}, "", ""},
        ParseCase{"ShortHelp", {"-h", "a"}, ParsedRequest::help, {"a"}, "", ""},
        ParseCase{"Version", {"--version"}, ParsedRequest::version, {}, "", ""},
        ParseCase{"HelpWinsOverVersion", {"--version", "-h"}, ParsedRequest::help, {}, "", ""},
        ParseCase{"RefusalWinsOverHelpBeforeIt", {"-h", "--size=x"}, ParsedRequest::refused, {}, "--size=x;",
                  "unreadable --size [x]"},
        ParseCase{"FirstRefusalEndsTheReading", {"--quiet", "--help", "--size=x"}, ParsedRequest::refused, {}, "",
                  "unknown --quiet"},
        ParseCase{"ShortHelpIsNotAPrefix", {"-hx"}, ParsedRequest::refused, {}, "", "unknown -hx"}),
    [](const ::testing::TestParamInfo<ParseCase>& testCase) { return std::string(testCase.param.label); });

}  // namespace
}  // namespace mcmerge
