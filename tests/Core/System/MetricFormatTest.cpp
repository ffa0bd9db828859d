#include "Core/System/MetricFormat.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

TEST(MetricFormatTest, CompactRate) {
  struct Case {
    double rate;
    const char* text;
  } cases[] = {
      {0, "0 B/s"},          {-5, "0 B/s"},         {999.4, "999 B/s"},   {999.5, "1.0 K/s"},
      {12'345, "12 K/s"},    {9'949, "9.9 K/s"},    {9'950, "10 K/s"},    {1'500'000, "1.5 M/s"},
      {2e12, "2000 G/s"},    {999'499, "999 K/s"},  {999'500, "1.0 M/s"}, {9.95e6, "10 M/s"},
      {9.94e6, "9.9 M/s"},   {512, "512 B/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(MetricFormat::compactRate(c.rate), c.text) << c.rate;
}

// A tray picture's row holds three glyphs legibly (22 px: "188B" read as "1888"): a whole
// number of K, M or G below 100, tenths of the unit below one.
TEST(MetricFormatTest, PanelRateTakesThreeGlyphsAtMost) {
  struct Case {
    double rate;
    const char* text;
  } cases[] = {
      {0, "0K"},        {-5, "0K"},        {NAN, "0K"},         {49, "0K"},         {50, ".1K"},
      {188, ".2K"},     {949, ".9K"},      {950, "1K"},         {12'345, "12K"},    {99'499, "99K"},
      {99'500, ".1M"},  {188'000, ".2M"},  {949'000, ".9M"},    {950'000, "1M"},    {1'500'000, "2M"},
      {99e6, "99M"},    {99.5e6, ".1G"},   {2.4e9, "2G"},       {99e9, "99G"},      {5e12, "99G"},
      {INFINITY, "0K"},
  };
  for (const Case& c : cases) {
    const std::string text = MetricFormat::panelRate(c.rate);
    EXPECT_EQ(text, c.text) << c.rate;
    EXPECT_LE(text.size(), 3u) << c.rate;
  }
}

TEST(MetricFormatTest, BytesCountInMultiplesOf1024) {
  struct Case {
    uint64_t count;
    const char* locale;
    const char* text;
  } cases[] = {
      {0, "en", "0 B"},
      {1, "en", "1 B"},
      {1023, "en", "1,023 B"},
      {1536, "en", "2 KB"},
      {1'048'575, "en", "1 MB"},
      {1'572'864, "en", "1.5 MB"},
      {17'179'869'184ULL, "en", "16 GB"},
      {2'576'980'378ULL, "de_DE", "2,4 GB"},
      {UINT64_MAX, "en", "8 EB"},
  };
  for (const Case& c : cases) EXPECT_EQ(MetricFormat::memoryBytes(c.count, c.locale), c.text) << c.count;
}

TEST(MetricFormatTest, FileBytesCountInMultiplesOf1000) {
  struct Case {
    uint64_t count;
    const char* locale;
    const char* text;
  } cases[] = {
      {0, "en", "0 B"},
      {1, "en", "1 B"},
      {999, "en", "999 B"},
      {1'000, "en", "1 KB"},
      {1'023, "en", "1 KB"},
      {999'499, "en", "999 KB"},
      {999'500, "en", "1 MB"},
      {1'500'000, "en", "1.5 MB"},
      {10'737'418'240ULL, "en", "10.74 GB"},
      {20'000'000'000ULL, "en", "20 GB"},
      {2'456'000'000ULL, "de_DE", "2,46 GB"},
      {UINT64_MAX, "en", "9.22 EB"},
  };
  for (const Case& c : cases) EXPECT_EQ(MetricFormat::fileBytes(c.count, c.locale), c.text) << c.count;
}

TEST(MetricFormatTest, RateCountsInMultiplesOf1000WithinKBToGB) {
  struct Case {
    double rate;
    const char* locale;
    const char* text;
  } cases[] = {
      {0, "en", "0 KB/s"},
      {12'000, "en", "12 KB/s"},
      {1'500'000, "en", "1.5 MB/s"},
      {2.5e15, "en", "2,500,000 GB/s"},
      {1'250'000'000, "de-DE", "1,25 GB/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(MetricFormat::rate(c.rate, c.locale), c.text) << c.rate;
}

TEST(MetricFormatTest, PercentAndCelsius) {
  EXPECT_EQ(MetricFormat::percent(0.42, "en"), "42%");
  EXPECT_EQ(MetricFormat::percent(0.425, "en"), "42%");  // ties to even
  EXPECT_EQ(MetricFormat::percent(0.5, "de_DE"), "50\u00a0%");
  EXPECT_EQ(MetricFormat::celsius(54.4, "en"), "54°C");
  EXPECT_EQ(MetricFormat::celsius(54.5, "en_US"), "54°C");  // stays Celsius
}
