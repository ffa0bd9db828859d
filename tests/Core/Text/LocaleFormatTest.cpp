#include "Core/Text/LocaleFormat.h"

#include <gtest/gtest.h>

using namespace vesk;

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

TEST(LocaleFormat, PercentWithFractionDigits) {
  EXPECT_EQ(LocaleFormat::percent(0.9994, 1, "en"), "99.9%");
  EXPECT_EQ(LocaleFormat::percent(0.9996, 0, "en"), "100%");
  EXPECT_EQ(LocaleFormat::percent(0.941, 1, "de"), "94,1\u00A0%");
}
