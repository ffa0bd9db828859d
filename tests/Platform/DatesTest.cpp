/*
 * Checks conversions between dates and seconds counted from 1970 or 2001, and that ISO 8601 text
 * is written in UTC and read back with its offset applied.
 */
#include "Platform/Dates.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(Dates, EpochConversions) {
  auto date = Dates::fromSecondsSince1970(1'800'000'000.5);
  EXPECT_DOUBLE_EQ(Dates::secondsSince1970(date), 1'800'000'000.5);
  // 978307200 is the start of 2001 counted from 1970: 11,323 days of 86,400 seconds.
  EXPECT_DOUBLE_EQ(Dates::secondsSince2001(Dates::fromSecondsSince1970(978307200)), 0.0);
  EXPECT_DOUBLE_EQ(Dates::secondsSince1970(Dates::fromSecondsSince2001(10)), 978307210.0);
}

TEST(Dates, Iso8601FormatAndParse) {
  auto date = Dates::fromSecondsSince1970(1'797'406'732.25);
  EXPECT_EQ(Dates::iso8601(date), "2026-12-16T07:38:52Z");
  EXPECT_EQ(Dates::iso8601(date, true), "2026-12-16T07:38:52.250Z");
  // The offset is taken off to reach UTC, so 08:38:52+01:00 is 07:38:52Z. Text without a zone
  // names no definite instant and gives no value.
  struct Case { const char* text; std::optional<double> seconds; };
  const Case cases[] = {
      {"2026-12-16T07:38:52Z", 1'797'406'732.0},
      {"2026-12-16T07:38:52.25Z", 1'797'406'732.25},
      {"2026-12-16T08:38:52+01:00", 1'797'406'732.0},
      {"2026-12-16T02:38:52-0500", 1'797'406'732.0},
      {"2026-12-16T07:38:52", std::nullopt},
      {"2026-13-16T07:38:52Z", std::nullopt},
      {"2026-12-16T07:38:52Zjunk", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = Dates::parseIso8601(c.text);
    ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.text;
    if (parsed) { EXPECT_DOUBLE_EQ(Dates::secondsSince1970(*parsed), *c.seconds) << c.text; }
  }
}
