/*
 * Pins down how Decimal reads text, prints it in one canonical form, compares and converts.
 * Parsing either takes the whole text or gives nothing, and accepted values keep digits that a
 * double would drop.
 */
#include "Core/Usage/Decimal.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(Decimal, ReadsThePosixNumberFormExactly) {
  struct Case {
    const char* text;
    const char* canonical;
  };
  // Equal numbers share one text: outer zeros go, exponents are written out and a negative zero
  // loses its sign. So -2.5E-3 becomes -0.0025.
  for (const auto& c : std::vector<Case>{{"12.50", "12.5"},
                                         {"1234567890.123456789", "1234567890.123456789"},
                                         {"123456789012345678901234567890", "123456789012345678901234567890"},
                                         {"-0.000", "0"},
                                         {"007", "7"},
                                         {".5", "0.5"},
                                         {"5.", "5"},
                                         {"1e3", "1000"},
                                         {"-2.5E-3", "-0.0025"},
                                         {"1e+2", "100"}}) {
    auto parsed = Decimal::parse(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->text(), c.canonical) << c.text;
  }
}

TEST(Decimal, RefusesWhatIsNotADecimalNumber) {
  // Spaces and a leading plus are refused, not skipped. 1e500 is well formed but its exponent is
  // too large.
  for (const char* text : {"", "-", ".", "abc", "1,5", "+1", "1e", "1e+", "inf", "nan", "12.5 ", " 12.5", "1.2.3",
                           "0x10", "1e999999999999999999999", "1e500"}) {
    EXPECT_FALSE(Decimal::parse(text)) << text;
  }
}

TEST(Decimal, ComparesAsNumbersAndConvertsToTheNearestDouble) {
  EXPECT_EQ(*Decimal::parse("12.50"), *Decimal::parse("12.5"));
  EXPECT_EQ(*Decimal::parse("-0"), Decimal());
  // As doubles these two would be equal, since neighbouring doubles of this size lie about
  // 0.00000024 apart.
  EXPECT_NE(*Decimal::parse("1234567890.123456789"), *Decimal::parse("1234567890.1234567"));
  EXPECT_DOUBLE_EQ(Decimal::parse("-2.5e-3")->toDouble(), -0.0025);
  EXPECT_EQ(Decimal::fromDouble(12.5)->text(), "12.5");
  EXPECT_FALSE(Decimal::fromDouble(1.0 / 0.0));
}
