#include "Core/WebsitesSnapshot/SiteDetail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace vesk;
using namespace std::chrono_literals;

TEST(SiteDetail, StatusText) {
  using Health = WebsitesSnapshot::Health;
  const Dates::Date now = Dates::fromSecondsSince2001(787000000);
  struct Case {
    Health health;
    std::optional<std::int64_t> code;
    std::optional<std::int64_t> latency;
    std::optional<Dates::Date> certificate;
    const char* expected;
  };
  const Case cases[] = {
      {Health::down, 502, 245, now + 3h, "HTTP 502"},
      {Health::down, std::nullopt, 245, std::nullopt, "down"},
      {Health::up, std::nullopt, 245, now + 40 * 24h, "245 ms"},
      {Health::up, std::nullopt, 245, now + 29 * 24h + 23h, "245 ms \u00B7 \U0001F510 29 d"},
      {Health::slow, std::nullopt, std::nullopt, now + 30 * 24h, "\u2013"},
      {Health::up, std::nullopt, std::nullopt, now - 1h, "\U0001F510 -1 d"},
      {Health::unknown, 404, std::nullopt, std::nullopt, "\u2013"},
      {Health::up, std::nullopt, 0, now + 12h, "0 ms \u00B7 \U0001F510 0 d"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(SiteDetail::text(test.health, test.code, test.latency, test.certificate, now), test.expected) << test.expected;
  }
}

TEST(SiteDetail, CheckTimeShowsTheDayOnlyForEarlierDays) {
  // Midnight in the local zone the tests pin (UTC).
  std::tm parts{};
  parts.tm_year = 2026 - 1900;
  parts.tm_mon = 11;
  parts.tm_mday = 16;
  const auto midnight = std::chrono::system_clock::from_time_t(timegm(&parts));
  const auto now = midnight + 15h;

  EXPECT_EQ(SiteDetail::checkedTime(midnight + 9h + 5min, now, "en_US"), "9:05\u202FAM");
  EXPECT_EQ(SiteDetail::checkedTime(midnight + 9h + 5min, now, "de_DE"), "09:05");
  EXPECT_EQ(SiteDetail::checkedTime(midnight - 1min, now, "en_US"), "Dec 15, 11:59\u202FPM");
  EXPECT_EQ(SiteDetail::checkedTime(midnight - 1min, now, "de_DE"), "15. Dez., 23:59");
}

TEST(SiteDetail, MillisecondsRoundHalfAwayFromZero) {
  EXPECT_EQ(SiteDetail::milliseconds(0.1234), 123);
  EXPECT_EQ(SiteDetail::milliseconds(0.0005), 1);
  EXPECT_EQ(SiteDetail::milliseconds(0.0025), 3);
  EXPECT_EQ(SiteDetail::milliseconds(-0.0025), -3);
  EXPECT_FALSE(SiteDetail::milliseconds(1e300));
  EXPECT_FALSE(SiteDetail::milliseconds(std::nan("")));
}
