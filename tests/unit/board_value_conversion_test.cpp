#include "data/board_value_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "reference_board_reader.h"

namespace mcmerge {
namespace {

// The same outcome as strtof on this system and, for a value, the same float:
// the conversion reads most tokens without strtof, and must not tell.
::testing::AssertionResult convertsAsStrtof(const std::string& token) {
  const test::Conversion expected = test::referenceConversion(token);
  test::Conversion actual;
  actual.converted = convertBoardValue(token.c_str(), actual.value);
  if (expected.converted == actual.converted && (!expected.converted || test::sameFloat(expected.value, actual.value)))
    return ::testing::AssertionSuccess();
  char expectedText[40] = "no value";
  char actualText[40] = "no value";
  if (expected.converted) std::snprintf(expectedText, sizeof expectedText, "%a", static_cast<double>(expected.value));
  if (actual.converted) std::snprintf(actualText, sizeof actualText, "%a", static_cast<double>(actual.value));
  return ::testing::AssertionFailure() << "token \"" << token << "\": strtof gives " << expectedText
                                       << ", the conversion gives " << actualText;
}

float floatFromBits(std::uint32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(BoardValueConversionTest, TrickyTokensConvertAsStrtofDoes) {
  for (const char* token : {
           // Forms a decimal reading must leave to strtof, or read just as it does.
           "1e", "1e+", "1e-", "1E", "1e+x", ".", "-", "-.", "+", "+.5", "-.5", ".5", "5.", "5.e2", ".e2", "-0", "0",
           "0.0", "00", "-0.0e10", "0e999", "+1", " 1", "\t1", "\n-1", "--1", "-+1", "1..2", "1.2.3", "1e5e5",
           "1e5.5", "12.5\r\n", "12.5 7", "1_0", "", "0x10", "-0x10", "0X1P-2", "0x", "0x.8", "00x1", "0.5x",
           "0x1e5", "inf", "-inf", "infinity", "nan", "-nan", "nan(1)", "e5",
           // Halfway between two floats, and just beside it: ties go to the even one.
           "1.000000059604644775390625", "1.0000000596046447753906249", "1.0000000596046447753906251",
           "1.000000178813934326171875", "16777217", "16777217.000000001", "16777219", "33554434", "33554435",
           "-16777217", "0.1", "0.3", "8.1", "24.75", "3.14159265358979323846264338327950288419716939937510582",
           "123456789012345678901234567890", "0.000000000000000000000000000000001234567890123456789",
           // Exponents.
           "1e10", "1E+10", "1e-10", "1e-0", "1e0005", "12.5e-1", "1e38", "-1e38", "1e-37", "1e-38",
           "1e99999999999999999999", "1e-99999999999999999999", "0.0000001e45", "100000000000e-48",
           // The subnormal range and the smallest normal float around it.
           "1e-46", "1e-45", "1.4e-45", "1.401298464324817e-45", "7e-46", "7.006492321624085e-46",
           "7.006492321624086e-46", "-1e-40", "1e-40", "1.1754942e-38", "1.17549428e-38", "1.1754942807573643e-38",
           "1.1754943e-38", "1.17549435e-38", "1.1754943508222875e-38", "1.1754944e-38", "-1.1754943e-38",
           "1.1754945e-38",
           // The largest float and the start of overflow.
           "3.4028234e38", "3.40282346e38", "3.4028235e38", "3.40282356e38", "3.4028236e38", "-3.4028236e38",
           "340282346638528859811704183484516925440", "340282356779733661637539395458142568447",
           "340282356779733661637539395458142568448", "340282356779733661637539395458142568447.99999", "1e39"}) {
    EXPECT_TRUE(convertsAsStrtof(token));
  }
}

// Decimal numbers of every shape, with digits runs long and short and
// exponents around both ends of the range, now and then after a blank or a
// plus or before some trailing text.
TEST(BoardValueConversionTest, RandomDecimalTokensConvertAsStrtofDoes) {
  std::mt19937 random(20240601);
  const auto below = [&](unsigned bound) { return std::uniform_int_distribution<unsigned>(0, bound - 1)(random); };
  const auto digits = [&](unsigned count) {
    std::string text;
    for (unsigned i = 0; i < count; ++i) text += static_cast<char>('0' + below(10));
    return text;
  };
  const char* prefixes[] = {"", "", "", "", "-", "-", "+", " ", "0", "00"};
  const char* suffixes[] = {"", "", "", "", "\r\n", " ", "e", "e+", "x", ".5"};
  for (int round = 0; round < 100000; ++round) {
    std::string token = prefixes[below(std::size(prefixes))];
    token += digits(below(4) == 0 ? below(45) : below(4));
    if (below(3) != 0) {
      // In two steps: GCC 12 warns wrongly (-Wrestrict) about "." + a string.
      token += '.';
      token += digits(below(4) == 0 ? below(45) : below(4));
    }
    if (below(2) == 0) {
      token += below(2) == 0 ? "e" : "E";
      token += below(3) == 0 ? "-" : below(2) == 0 ? "+" : "";
      token += std::to_string(below(4) == 0 ? below(80) : below(10));
    }
    token += suffixes[below(std::size(suffixes))];
    ASSERT_TRUE(convertsAsStrtof(token));
  }
}

// For floats from every binade, subnormals and the ends of the range included:
// the float itself, and the exact midpoint between it and the next float
// (whose double holds it exactly) written in full, a little above and cut short.
TEST(BoardValueConversionTest, MidpointsBetweenNeighbouringFloatsConvertAsStrtofDoes) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> anyFiniteBits(0, 0x7f7ffffe);
  const std::uint32_t edges[] = {0, 1, 2, 0x007ffffe, 0x007fffff, 0x00800000, 0x00800001, 0x3f800000, 0x4b800000,
                                 0x7f7ffffd, 0x7f7ffffe};
  const auto check = [](std::uint32_t bits) {
    const float value = floatFromBits(bits);
    const float next = std::nextafter(value, std::numeric_limits<float>::infinity());
    const double midpoint = (static_cast<double>(value) + static_cast<double>(next)) / 2;
    char text[256];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    EXPECT_TRUE(convertsAsStrtof(text));
    std::snprintf(text, sizeof text, "%.120e", midpoint);  // exact: no float midpoint has more digits
    const std::string exact = text;
    const std::size_t mark = exact.find('e');
    EXPECT_TRUE(convertsAsStrtof(exact));
    EXPECT_TRUE(convertsAsStrtof("-" + exact));
    EXPECT_TRUE(convertsAsStrtof(exact.substr(0, mark) + "1" + exact.substr(mark)));
    std::snprintf(text, sizeof text, "%.20e", midpoint);
    EXPECT_TRUE(convertsAsStrtof(text));
  };
  for (const std::uint32_t bits : edges) check(bits);
  for (int round = 0; round < 20000; ++round) check(anyFiniteBits(random));
}

// The reading in place of the usual short token: any placement of the point
// among up to seven digits, with or without a minus, gives strtof's float, and
// it ends exactly where the number does.
TEST(BoardValueConversionTest, ShortDecimalsReadAsStrtofDoes) {
  std::mt19937 random(11);
  const auto below = [&](unsigned bound) { return std::uniform_int_distribution<unsigned>(0, bound - 1)(random); };
  std::vector<std::string> tokens = {"0", "-0", "5.", ".5", "-.5", "0.000001", ".0000001", "9999999", "999999.9", ".9999999",
                                     "16777.21", "1677721", "8.1", "24.75", "-3.5", "0000000", "12.5"};
  for (int round = 0; round < 200000; ++round) {
    std::string token = below(4) == 0 ? "-" : "";
    const unsigned digitCount = 1 + below(7);
    const unsigned point = below(digitCount + 2);  // past the last digit: no point at all
    for (unsigned digit = 0; digit < digitCount; ++digit) {
      if (digit == point) token += '.';
      token += static_cast<char>('0' + below(10));
    }
    if (point == digitCount) token += '.';
    tokens.push_back(token);
  }
  for (const std::string& token : tokens) {
    const std::string followed = token + "e5,";
    float value = 0.0f;
    const char* end = readShortDecimal(followed.data(), followed.data() + followed.size(), value);
    ASSERT_EQ(end, followed.data() + token.size()) << token;
    const test::Conversion expected = test::referenceConversion(token);
    ASSERT_TRUE(expected.converted && test::sameFloat(value, expected.value)) << token;
  }
}

TEST(BoardValueConversionTest, ShortDecimalReadingLeavesEveryOtherFormToTheGeneralWay) {
  for (const char* token : {"", "-", ".", "-.", "+1", " 1", "12345678", "1234.5678", "-0.0000001", "e5", "x1"}) {
    const std::string text = token;
    float value = 0.0f;
    EXPECT_EQ(readShortDecimal(text.data(), text.data() + text.size(), value), nullptr) << '"' << token << '"';
  }
}

}  // namespace
}  // namespace mcmerge
