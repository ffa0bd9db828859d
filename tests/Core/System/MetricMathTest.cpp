/*
 * Checks the arithmetic behind the system metrics. Processor load and counter rates come from the
 * difference between an earlier and a later snapshot, so they depend on the two being comparable.
 * Temperatures, latency summaries and the address check each work on a single set of input.
 */
#include "Core/System/MetricMath.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {
// Nice comes last and defaults to 0, although the load adds it to the user share.
CPUTicks ticks(uint32_t user, uint32_t system, uint32_t idle, uint32_t nice = 0) {
  return CPUTicks{user, system, idle, nice};
}
}  // namespace

TEST(CPUMathTest, LoadOverAllProcessors) {
  auto load = CPUMath::load({ticks(100, 50, 1000, 10), ticks(0, 0, 0)},
                            {ticks(130, 60, 1060, 20), ticks(0, 0, 0)});
  ASSERT_TRUE(load);
  // Processor 0: u = 30 + 10, s = 10, t = 60 + 50 = 110; processor 1 did not move.
  EXPECT_DOUBLE_EQ(load->user, 40.0 / 110);
  EXPECT_DOUBLE_EQ(load->system, 10.0 / 110);
  ASSERT_EQ(load->perCore.size(), 2u);
  EXPECT_DOUBLE_EQ(load->perCore[0], 50.0 / 110);
  // A processor whose counters stand still gets 0 instead of a division by zero, and keeps its
  // place in the list.
  EXPECT_EQ(load->perCore[1], 0.0);
}

TEST(CPUMathTest, AbsentWithoutComparableSnapshotsOrElapsedTime) {
  // Three ways to have no load: different processor counts, no processors at all, and no ticks
  // passed between the snapshots.
  EXPECT_FALSE(CPUMath::load({ticks(1, 1, 1), ticks(1, 1, 1)},
                             {ticks(2, 2, 2), ticks(2, 2, 2), ticks(2, 2, 2)}));
  EXPECT_FALSE(CPUMath::load({}, {}));
  EXPECT_FALSE(CPUMath::load({ticks(5, 5, 5)}, {ticks(5, 5, 5)}));
}

TEST(CPUMathTest, WrappedCounterCountsItsTrueDifference) {
  // The difference is taken in unsigned 32-bit arithmetic: 6 - 4,294,967,290 wraps to 12. With 12
  // idle ticks the total is 24.
  auto load = CPUMath::load({ticks(4'294'967'290u, 0, 0)}, {ticks(6, 0, 12)});
  ASSERT_TRUE(load);
  EXPECT_DOUBLE_EQ(load->user, 12.0 / 24);
}

// Key "1" gives (3000 - 1000) / 2 = 1000. A key found in one snapshot only is skipped, or the
// whole 99999 of "new" would count as traffic of this interval. An interval that is zero or
// negative gives 0.
TEST(RateMathTest, RateOverCommonKeysOnly) {
  CounterMap before{{"1", 1000}, {"2", 5000}, {"gone", 7}};
  CounterMap after{{"1", 3000}, {"2", 100}, {"new", 99999}};
  EXPECT_DOUBLE_EQ(RateMath::rate(before, after, 2.0), 1000.0);  // "2" went backwards
  EXPECT_EQ(RateMath::rate(before, after, 0.0), 0.0);
  EXPECT_EQ(RateMath::rate(before, after, -1.0), 0.0);
  EXPECT_EQ(RateMath::rate({}, after, 2.0), 0.0);
}

TEST(TemperatureMathTest, ValidRangeAndMatching) {
  // The first two expected values are the highest and the mean processor reading: 50 and 70 give
  // 70 and 60. The upper limit of 130 is itself valid. For storage the highest NAND channel
  // counts, 47, while "ssd NAND" does not match; battery matches in any letter case and is
  // averaged, (30 + 40) / 2 = 35.
  struct Case {
    const char* label;
    std::vector<SensorReading> smc, hid;
    Temperatures expected;
  } cases[] = {
      {"range", {{"Tp01", 0.5}, {"Tp02", 131}, {"Tg01", 130}}, {},
       Temperatures{std::nullopt, std::nullopt, 130.0, std::nullopt, std::nullopt}},
      {"hid fallback when smc processor readings are invalid", {{"Tp01", 0}, {"Tp05", 200}},
       {{"PMU tdie1", 60}}, Temperatures{60.0, 60.0, std::nullopt, std::nullopt, std::nullopt}},
      {"smc wins over hid", {{"Tp01", 50}, {"Tp02", 70}}, {{"PMU tdie1", 90}},
       Temperatures{70.0, 60.0, std::nullopt, std::nullopt, std::nullopt}},
      {"storage and battery names",
       {},
       {{"gas gauge Battery", 30}, {"BATTERY 2", 40}, {"ssd NAND", 50}, {"NAND CH0 temp", 45},
        {"NAND CH1 temp", 47}, {"PMU TDIE", 80}},
       Temperatures{std::nullopt, std::nullopt, std::nullopt, 47.0, 35.0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TemperatureMath::temperatures(c.smc, c.hid), c.expected) << c.label;
  EXPECT_EQ(TemperatureMath::smcPrefixes(), (std::vector<std::string>{"Tp", "Tg"}));
}

TEST(LatencyMathTest, Summary) {
  EXPECT_FALSE(LatencyMath::summary({}));
  auto three = LatencyMath::summary({10, 20, 40});
  ASSERT_TRUE(three);
  EXPECT_NEAR(three->latency, 23.3333333, 1e-6);
  // Jitter is the mean step between neighbouring samples, (10 + 20) / 2 = 15, so sample order
  // matters. A single sample has no step and gives 0.
  EXPECT_DOUBLE_EQ(three->jitter, 15);
  EXPECT_EQ(LatencyMath::summary({12}), (LatencyMath::Summary{12, 0}));
}

// Only the characters and the length are checked, not the structure, which is why "...." passes.
// Nothing is trimmed: a trailing space or newline fails. The limit is 45 characters.
TEST(LatencyMathTest, PlausibleAddresses) {
  struct Case {
    std::string text;
    bool plausible;
  } cases[] = {
      {"203.0.113.7", true},
      {"2001:db8::1f:AB", true},
      {"....", true},
      {"\xEF\xBC\x91\xEF\xBC\x92.\xEF\xBD\x86", true},  // full-width 1 2 . f
      {"", false},
      {"1.2.3.4 ", false},
      {"1.2.3.4\n", false},
      {"10.0.0.g", false},
      {"\xEF\xBC\xBA", false},  // full-width Z
      {"\xEF\xBC", false},      // truncated UTF-8
      {std::string(45, '1'), true},
      {std::string(46, '1'), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LatencyMath::isPlausibleIPAddress(c.text), c.plausible) << c.text;
}
