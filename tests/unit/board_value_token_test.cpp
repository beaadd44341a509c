#include "data/board_value_token.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "data/board_value_reader.h"
#include "reference_board_reader.h"

namespace mcmerge {
namespace {

using test::Conversion;

// Gathers `token` in pieces of `pieceSize` characters (0: in one piece).
Conversion byToken(const std::string& token, std::size_t keptLimit, std::size_t pieceSize) {
  BoardValueToken gathered(keptLimit);
  const std::size_t step = pieceSize == 0 ? token.size() + 1 : pieceSize;
  for (std::size_t at = 0; at < token.size(); at += step) gathered.append(std::string_view(token).substr(at, step));
  Conversion conversion;
  conversion.converted = gathered.convert(conversion.value);
  return conversion;
}

// The same outcome as strtof on the whole token and, for a value, the same float.
::testing::AssertionResult sameConversion(const std::string& token, std::size_t keptLimit, std::size_t pieceSize) {
  const Conversion expected = test::referenceConversion(token);
  const Conversion actual = byToken(token, keptLimit, pieceSize);
  const bool same =
      expected.converted == actual.converted && (!expected.converted || test::sameFloat(expected.value, actual.value));
  if (same) return ::testing::AssertionSuccess();
  std::string shown = token.size() > 80 ? token.substr(0, 40) + "..." + token.substr(token.size() - 40) : token;
  return ::testing::AssertionFailure() << "token \"" << shown << "\" (" << token.size() << " chars), kept limit "
                                       << keptLimit << ", pieces of " << pieceSize << ": strtof gives "
                                       << (expected.converted ? std::to_string(expected.value) : "no value")
                                       << ", the token gives "
                                       << (actual.converted ? std::to_string(actual.value) : "no value");
}

const std::size_t keptLimits[] = {16, 17, 40, 256};
const std::size_t pieceSizes[] = {0, 1, 7};

void expectSameAsStrtof(const std::string& token) {
  for (const std::size_t limit : keptLimits) {
    for (const std::size_t pieces : pieceSizes) EXPECT_TRUE(sameConversion(token, limit, pieces));
  }
}

std::string repeated(const char* text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// Exact decimal forms of points where rounding to single precision turns.
const std::string midpointAboveOne = "1.000000059604644775390625";  // 1 + 2^-24: ties to 1
const std::string midpointAboveSmallestNormal =                     // 2^-126 + 2^-150: ties to 2^-126
    "0.000000000000000000000000000000000000011754944208872107242095900834087248423144721207851846153345402941318314"
    "539442813071445925743319094181060791015625";
const std::string overflowThreshold = "340282356779733661637539395458142568448";  // 2^128 - 2^103

TEST(BoardValueTokenTest, ShortTokensConvertAsStrtofDoes) {
  for (const char* token :
       {"12.5",      " 12.5", "\t\n 8.9", "12.5abc", "-1",    "+3",    "0",        "-0",     "1e5", "1E-2", "1e",
        "1e+",       ".5",    "5.",       ".",       "",      "abc",   "0x1p3",    "0X.8P1", "0x",  "0xg",  "inf",
        "-Infinity", "nan",   "nan(12)",  "1e39",    "1e-39", "1e-50", "12.5\r\n", "12 5",   "+-1", "- 1",
        // Not finite, so no value, in every spelling strtof takes.
        "NAN", "-nan", "nan()", "nan(0x1f)", "nan(123)", "-INF", "infinity", "+Infinity", "  inf", "infinityx",
        "inf\n10.5"}) {
    expectSameAsStrtof(token);
  }
}

TEST(BoardValueTokenTest, LongTokensConvertAsStrtofDoesOnTheWholeToken) {
  const std::vector<std::string> tokens = {
      std::string(300, '7'),                                     // far out of range
      "0." + std::string(300, '7'),                              // a long fraction
      std::string(300, '0') + "12.5",                            // leading zeros
      "-" + std::string(300, '0'),                               // negative zero
      "12.5" + std::string(300, '0'),                            // trailing zeros
      "12.5" + std::string(300, 'x'),                            // trailing text
      "1" + std::string(38, '0') + "." + std::string(300, '0'),  // the largest power of ten in range
      "1" + std::string(39, '0') + "." + std::string(300, '0'),  // just beyond
      "0." + std::string(300, '0') + "1e300",                    // exponent and point cancel out
      "0." + std::string(300, '0') + "1e+3",
      "1e" + std::string(300, '0') + "5",  // exponent with leading zeros
      "1e-" + std::string(300, '0') + "30",
      "1e-" + std::string(300, '0') + "45",  // below the smallest float
      "1e" + std::string(30, '9'),           // exponent beyond any range
      "1e-" + std::string(30, '9'),
      "0e" + std::string(30, '9'),  // zero stays zero
      std::string(300, '9') + "e-300",
      std::string(50, '9') + "e-50",
      "1e+" + std::string(300, 'x'),
      "1e" + std::string(300, '-'),
      "." + std::string(300, '5'),
      "+." + std::string(300, 'x'),
      std::string(300, '.'),
      repeated(" \t\n", 100) + "12.5",  // long leading white space
      "1" + std::string(300, ' ') + "5",
      std::string("12.5\0", 5) + std::string(300, '9'),  // a NUL ends what strtof sees
      // Ties and near-ties: the digits beyond the kept ones decide the rounding.
      midpointAboveOne + std::string(300, '0'),
      midpointAboveOne + std::string(300, '0') + "1",
      "-" + midpointAboveOne + std::string(300, '0') + "1",
      "1.000000059604644775390624" + std::string(300, '9'),
      midpointAboveSmallestNormal + std::string(300, '0'),
      midpointAboveSmallestNormal + std::string(300, '0') + "1",
      overflowThreshold + "." + std::string(300, '0'),
      "340282356779733661637539395458142568447." + std::string(300, '9'),
      // Hexadecimal forms.
      "0x" + std::string(300, '0') + "1p-3",
      "0x1" + std::string(300, '0') + "p-1200",
      "0x" + std::string(300, 'f'),
      "0x1.000001" + std::string(300, '0'),
      "0x1.000001" + std::string(300, '0') + "1",
      "0x." + std::string(300, '0') + "8p1200",
      "0X" + std::string(300, 'A') + "P-1190",
      "0x" + std::string(300, 'g'),
      "0x." + std::string(300, 'g'),
      "-0x0" + std::string(300, '0'),
      // Words, which the kept characters hold whatever follows.
      "inf" + std::string(300, 'x'),
      "infinity" + std::string(300, '9'),
      "-INFINITY" + std::string(300, ' ') + "5",
      repeated(" \t\n", 100) + "+Inf",
      std::string(300, 'n'),
      // Not-a-number with a payload of any length, closed or not, whatever
      // strtof makes of the payload: never a value.
      "-nan(" + std::string(300, 'a') + ")",
      "-nan(" + std::string(300, '2') + ")",
      "nan(" + std::string(300, '2'),
      "nan(" + std::string(300, '2') + "!)",
      "nan(" + std::string(300, '2') + "_)",
      "NaN(" + std::string(300, '9') + ")",
      "nan(18446744073709551615)",
      "nan(18446744073709551616)",
      "nan(" + std::string(300, '0') + "1)",
      "nan(" + std::string(300, '0') + std::string(21, '7') + ")",
      "nan(" + std::string(300, '0') + std::string(22, '7') + ")",
      "nan(0" + std::string(300, '8') + ")",
      "nan(" + std::string(300, '0') + "x1)",
      "nan(0x" + std::string(300, '0') + std::string(16, 'f') + ")",
      "nan(0x" + std::string(300, '0') + std::string(17, 'F') + ")",
      "nan(0xg" + std::string(300, '9') + ")",
      "nan(x" + std::string(300, '9') + ")",
      "nan(_" + std::string(300, '9') + ")",
      "nan()" + std::string(300, '9'),
      // Only letters fold to lower case: a control character is no parenthesis.
      "-nan\b" + std::string(300, '2') + ")",
      "nan\b" + std::string(300, '2') + ")",
  };
  for (const std::string& token : tokens) expectSameAsStrtof(token);
}

// Random tokens from the pieces numbers are made of, with long runs, against
// strtof on the whole token, at several kept limits and piece sizes.
TEST(BoardValueTokenTest, RandomNumberLikeTokensConvertAsStrtofDoes) {
  const char* pieces[] = {"0",  "1", "5", "9", ".", "e", "E", "p", "x", "X",  "+",  "-",  " ",
                          "\n", "a", "f", "F", "i", "n", "(", ")", "_", "0x", "1e", "e-", "p+"};
  const char* starts[] = {"", "", "+", "-", " ", "0x", "-0x", ".", "0.", "1", "nan(", "-NAN(", "nan(0x", "nan(0"};
  std::mt19937 random(7);
  const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
  for (int round = 0; round < 3000; ++round) {
    std::string token = starts[pick(std::size(starts))];
    for (std::size_t part = pick(8) + 1; part > 0; --part) {
      const std::string piece = pieces[pick(std::size(pieces))];
      // Mostly digits in long runs: that is where shortening happens.
      const int times = pick(3) == 0 ? 1 : static_cast<int>(pick(120)) + 1;
      token += pick(2) == 0 ? repeated(piece.c_str(), times) : repeated(pieces[pick(4)], times);
    }
    for (const std::size_t limit : keptLimits) {
      ASSERT_TRUE(sameConversion(token, limit, pick(2) == 0 ? 0 : pick(9) + 1));
    }
  }
}

TEST(BoardValueTokenTest, BlankMeansWhiteSpaceOnly) {
  const struct {
    std::string text;
    bool blank;
  } cases[] = {{"", true},
               {" \t\n\v\f\r", true},
               {std::string(1000, ' '), true},
               {std::string(1, '\0'), false},
               {" x ", false},
               {std::string(1000, ' ') + "1", false}};
  for (const auto& [text, blank] : cases) {
    BoardValueToken token(16);
    token.append(text);
    EXPECT_EQ(token.isBlank(), blank) << '"' << text << '"';
  }
}

TEST(BoardValueTokenTest, ClearStartsAFreshToken) {
  BoardValueToken token(16);
  token.append(std::string(300, '7'));
  token.clear();
  token.append("12.5");
  float value = 0.0f;
  ASSERT_TRUE(token.convert(value));
  EXPECT_EQ(value, 12.5f);
}

// The reader over whole files, against reading every whole token with strtof.
TEST(BoardValueReaderTest, ReadsLongTokensAsWholeTokensRead) {
  const std::vector<std::string> files = {
      "h\n" + std::string(100000, '0') + "12.5," + std::string(100000, ' ') + "3," + "0." + std::string(100000, '3'),
      "h\n" + midpointAboveOne + std::string(70000, '0') + "1,1",
      "h\n12.5," + std::string(100000, '9') + ",13",
      "h\n0x" + std::string(70000, '0') + "1p4,2" + std::string(70000, 'x') + ",",
      std::string(70000, 'h') + "\n1,2,3\n",
  };
  for (const std::string& content : files) {
    std::vector<float> values;
    readBoardValues(content, [&](float value) { values.push_back(value); });
    EXPECT_EQ(values, test::referenceBoardValues(content)) << content.substr(0, 60);
  }
}

}  // namespace
}  // namespace mcmerge
