/*
 * Checks that text made of digits alone is read as a number, within inclusive bounds where given,
 * and that other text yields no value.
 */
#include "data/whole_number_text.h"

#include <gtest/gtest.h>

namespace mcmerge {
namespace {

TEST(WholeNumberTextTest, ReadsDigitsAloneWithinTheirBounds) {
  EXPECT_EQ(wholeNumberText("0"), 0u);
  EXPECT_EQ(wholeNumberText("007"), 7u);
  EXPECT_EQ(wholeNumberText("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(wholeNumberText("9", 9, 24), 9u);
  EXPECT_EQ(wholeNumberText("24", 9, 24), 24u);
  // The last entry is UINT64_MAX + 1, which must be refused rather than wrap to 0.
  for (const char* refused : {"", "+1", "-1", " 1", "1 ", "1.0", "1e3", "0x1", "12a", "18446744073709551616"}) {
    EXPECT_EQ(wholeNumberText(refused), std::nullopt) << '"' << refused << '"';
  }
  EXPECT_EQ(wholeNumberText("8", 9, 24), std::nullopt);
  EXPECT_EQ(wholeNumberText("25", 9, 24), std::nullopt);
}

}  // namespace
}  // namespace mcmerge
