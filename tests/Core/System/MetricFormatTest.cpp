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

// The label beside a tray picture: the compact rate's number and unit letter, nothing else,
// so GNOME's top bar shows both of the network's rates whole.
TEST(MetricFormatTest, LabelRate) {
  struct Case {
    double rate;
    const char* text;
  } cases[] = {
      {0, "0B"},          {-5, "0B"},       {496, "496B"},          {999.4, "999B"}, {999.5, "1.0K"},
      {12'345, "12K"},    {9'949, "9.9K"},  {1'500'000, "1.5M"},    {999'499, "999K"}, {2e12, "2000G"},
  };
  for (const Case& c : cases) EXPECT_EQ(MetricFormat::labelRate(c.rate), c.text) << c.rate;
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

// Memory counts in 1024s and says so (KiB, MiB, GiB, as free -h); files and disks count in 1000s
// with the SI prefixes (kB, MB, GB, as GNOME's tools). Each count is written both ways, at the
// edges of each unit, where a wrong base or a wrong name shows.
TEST(MetricFormatTest, MemoryCountsInBinaryUnitsAndFilesInDecimalOnes) {
  struct Case {
    uint64_t count;
    const char* locale;
    const char* memory;
    const char* file;
  } cases[] = {
      {0, "en", "0 B", "0 B"},
      {1, "en", "1 B", "1 B"},
      {999, "en", "999 B", "999 B"},
      {1'000, "en", "1,000 B", "1 kB"},
      {1'023, "en", "1,023 B", "1 kB"},
      {1'024, "en", "1 KiB", "1 kB"},
      {1'536, "en", "2 KiB", "2 kB"},
      {999'499, "en", "976 KiB", "999 kB"},
      {999'500, "en", "976 KiB", "1 MB"},
      {1'048'575, "en", "1 MiB", "1 MB"},
      {1'048'576, "en", "1 MiB", "1 MB"},
      {1'572'864, "en", "1.5 MiB", "1.6 MB"},
      {999'949'999, "en", "953.6 MiB", "999.9 MB"},
      {999'950'000, "en", "953.6 MiB", "1 GB"},
      {1'000'000'000, "en", "953.7 MiB", "1 GB"},
      {1'073'741'823, "en", "1 GiB", "1.07 GB"},
      {1'073'741'824, "en", "1 GiB", "1.07 GB"},
      {10'737'418'240ULL, "en", "10 GiB", "10.74 GB"},
      {17'179'869'184ULL, "en", "16 GiB", "17.18 GB"},
      {25'274'445'824ULL, "en", "23.54 GiB", "25.27 GB"},
      {1'000'000'000'000ULL, "en", "931.32 GiB", "1 TB"},
      {1'099'511'627'776ULL, "en", "1 TiB", "1.1 TB"},
      {2'576'980'378ULL, "de_DE", "2,4 GiB", "2,58 GB"},
      {2'456'000'000ULL, "de_DE", "2,29 GiB", "2,46 GB"},
      {UINT64_MAX, "en", "8 EiB", "9.22 EB"},  // counted as 2^63 − 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MetricFormat::memoryBytes(c.count, c.locale), c.memory) << c.count;
    EXPECT_EQ(MetricFormat::fileBytes(c.count, c.locale), c.file) << c.count;
  }
}

TEST(MetricFormatTest, RateCountsInMultiplesOf1000WithinKBToGB) {
  struct Case {
    double rate;
    const char* locale;
    const char* text;
  } cases[] = {
      {0, "en", "0 kB/s"},
      {-3, "en", "0 kB/s"},
      {NAN, "en", "0 kB/s"},
      {999, "en", "1 kB/s"},
      {12'000, "en", "12 kB/s"},
      {999'499, "en", "999 kB/s"},
      {999'500, "en", "1 MB/s"},
      {1'048'576, "en", "1 MB/s"},
      {1'500'000, "en", "1.5 MB/s"},
      {1e9, "en", "1 GB/s"},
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
