/*
 * Checks the texts of the disk growth alert against fixed losses. A comparison holds two dates in
 * seconds and a change in bytes; minutes turns the dates into whole minutes, and body puts them
 * beside a size written for the given locale.
 */
#include "Core/DiskHistory/DiskHistoryAlert.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(DiskHistoryAlert, TellsTheLossInFileSizesAndWholeMinutes) {
  struct Case {
    DiskHistoryComparison loss;
    const char* locale;
    std::int64_t minutes;
    const char* body;
  } cases[] = {
      {{0, 1'200, 11'000'000'000}, "en", 20,
       "Available space dropped by 11 GB in 20 minutes. Open Disk \u2192 Cleanup \u2192 Disk growth in Vesk to review it."},
      {{0, 3'594, 10'737'418'240}, "en", 59,
       "Available space dropped by 10.74 GB in 59 minutes. Open Disk \u2192 Cleanup \u2192 Disk growth in Vesk to review it."},
      {{100, 1'000, 21'474'836'480}, "de_DE", 15,
       "Available space dropped by 21,47 GB in 15 minutes. Open Disk \u2192 Cleanup \u2192 Disk growth in Vesk to review it."},
  };
  // Minutes are cut and not rounded: 3,594 s is 59.9 minutes and reads 59. Sizes are decimal, so
  // 10,737,418,240 bytes read 10.74 GB, with a comma under de_DE.
  for (const auto& c : cases) {
    EXPECT_EQ(DiskHistoryAlert::minutes(c.loss), c.minutes);
    EXPECT_EQ(DiskHistoryAlert::body(c.loss, c.locale), c.body);
  }
  EXPECT_EQ(DiskHistoryAlert::title(), "Disk space is shrinking quickly");
  EXPECT_STREQ(DiskHistoryAlert::kRequestIdentifier, "disk-growth-loss");
  EXPECT_STREQ(DiskHistoryAlert::kThreadIdentifier, "disk-growth");
}

}  // namespace
}  // namespace vesk
