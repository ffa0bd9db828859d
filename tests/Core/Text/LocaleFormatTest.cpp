/*
 * Pins the exact text that formatting yields for durations, counts, percentages, measures and
 * decimals. The earlier tests feed literal inputs to one function each. The last one mixes calls
 * that differ in a single setting and repeats them in two orders, so that a result depending on an
 * earlier call shows as a mismatch.
 */
#include "Core/Text/LocaleFormat.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace vesk;

// Seconds are cut, not rounded: 45 * 60 + 59 gives 45m. Hours do not roll over into days, and when
// no unit is left the text is 0m, not empty.
TEST(LocaleFormat, ElapsedHoursAndMinutesLeaveOutZeroUnits) {
  const struct {
    double seconds;
    const char* locale;
    const char* text;
  } cases[] = {
      {90 * 60, "en", "1h 30m"}, {45 * 60 + 59, "en", "45m"}, {2 * 3600 + 20, "en", "2h"},
      {30, "en", "0m"},          {-400, "en", "0m"},          {26 * 3600 + 60, "en", "26h 1m"},
  };
  for (const auto& c : cases) EXPECT_EQ(LocaleFormat::hoursMinutesNarrow(c.seconds, c.locale), c.text) << c.seconds;
  EXPECT_NE(LocaleFormat::hoursMinutesNarrow(90 * 60, "de"), "1h 30m");
}

// The locale's plural rules choose the form, not "count == 1": French counts 0 as one, Japanese
// has no singular; the count is written in the locale's digits.
TEST(LocaleFormat, PluralFormsFollowTheLocalesRules) {
  const struct {
    std::int64_t count;
    const char* locale;
    const char* text;
  } cases[] = {
      {0, "en", "0 items"},   {1, "en", "1 item"},    {2, "en", "2 items"},   {1000, "en", "1,000 items"},
      {0, "fr", "0 item"},    {1, "fr", "1 item"},    {2, "fr", "2 items"},
      {1, "ja", "1 items"},   {21, "en_US", "21 items"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LocaleFormat::plural(c.count, "%lld item", "%lld items", c.locale), c.text) << c.count << " " << c.locale;
}

// The input is a fraction: 0.9994 is 99.94 percent, so one digit gives 99.9%. German has a
// no-break space before the sign, which an ordinary space would not match.
TEST(LocaleFormat, PercentWithFractionDigits) {
  EXPECT_EQ(LocaleFormat::percent(0.9994, 1, "en"), "99.9%");
  EXPECT_EQ(LocaleFormat::percent(0.9996, 0, "en"), "100%");
  EXPECT_EQ(LocaleFormat::percent(0.941, 1, "de"), "94,1\u00A0%");
}

// Minutes are the smallest unit, so 59 seconds and negative times both give 0 minutes.
TEST(LocaleFormat, LeadingUnitsWideNameTheLargestUnitAndTheNextUnlessZero) {
  using std::chrono::seconds;
  const struct {
    long long seconds;
    const char* locale;
    const char* text;
  } cases[] = {
      {3 * 86400 + 4 * 3600 + 59, "en", "3 days, 4 hours"},
      {86400 + 5 * 60, "en", "1 day"},  // the hours are zero: the minutes are not reached
      {2 * 3600 + 60, "en", "2 hours, 1 minute"},
      {5 * 60 + 30, "en", "5 minutes"},
      {59, "en", "0 minutes"},
      {-30, "en", "0 minutes"},
      {2 * 86400, "de", "2 Tage"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LocaleFormat::leadingUnitsWide(seconds(c.seconds), c.locale), c.text) << c.seconds << " " << c.locale;
}

// 2000 gets no grouping mark, and 9.949 is rounded once, straight to 9.9; going through 9.95 could
// give 10.0.
TEST(LocaleFormat, FixedDecimalsAreTheSameInEveryLocale) {
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {{1.5, 1, "1.5"}, {2000, 0, "2000"}, {999.4, 0, "999"}, {9.949, 1, "9.9"}, {0, 0, "0"}, {12345.678, 2, "12345.68"}};
  for (const auto& c : cases) EXPECT_EQ(LocaleFormat::fixedDecimal(c.value, c.digits), c.text) << c.value;
}

// Formatters are kept between calls: each call must still follow its own locale and settings,
// whatever came before it.
TEST(LocaleFormat, EachCallFollowsItsOwnLocaleAndSettingsInAnyOrder) {
  const std::function<std::string()> calls[] = {
      [] { return LocaleFormat::decimal(1.5, 0, 2, "en"); },
      [] { return LocaleFormat::decimal(1.5, 2, 2, "en"); },
      [] { return LocaleFormat::decimal(1.5, 2, 2, "de"); },
      [] { return LocaleFormat::percent(0.5, "en"); },
      [] { return LocaleFormat::percent(0.5, 1, "en"); },
      [] { return LocaleFormat::percentWithFraction(0.5, 0, 1, "en"); },
      [] { return LocaleFormat::measure(21.5, LocaleFormat::MeasureUnit::celsius, LocaleFormat::UnitWidth::narrow, 1, "en"); },
      [] { return LocaleFormat::measure(2.5, LocaleFormat::MeasureUnit::gigahertz, LocaleFormat::UnitWidth::abbreviated, 2, "en"); },
      [] { return LocaleFormat::integer(1234567, "de"); },
  };
  const char* expected[] = {"1.5", "1.50", "1,50", "50%", "50.0%", "50%", "21.5°C", "2.50 GHz", "1.234.567"};
  // In the second pass each call meets formatters that all the others have already used, so a
  // setting left behind by a neighbour would show here.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), expected[i]) << "call " << i << ", pass " << pass;
  // The same calls backwards.
  for (std::size_t i = std::size(calls); i-- > 0;) EXPECT_EQ(calls[i](), expected[i]) << "call " << i << " backwards";
}
