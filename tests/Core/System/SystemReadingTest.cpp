/*
 * Covers the system reading and the names, order and JSON form of its metrics. A reading holds
 * optional parts, and absence is kept apart from zero throughout: an absent part has no fraction,
 * makes readings unequal and is left out of the JSON. Lookups from raw text or numbers return
 * nothing for an unknown value, while the JSON conversions throw.
 */
#include "Core/System/RateSeries.h"
#include "Core/System/SystemReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

using namespace vesk;
using M = SystemMetric;

TEST(SystemMetricTest, RawNamesRoundTripAndUnknownNamesYieldNothing) {
  // Walks the full list of metrics, so one added there without a matching raw name fails here.
  for (M metric : allSystemMetrics) EXPECT_EQ(systemMetricFromRaw(rawName(metric)), metric);
  EXPECT_EQ(rawName(M::temperature), "temperature");
  // Raw names are case-sensitive.
  EXPECT_FALSE(systemMetricFromRaw("CPU"));
  EXPECT_FALSE(systemMetricFromRaw(""));
  EXPECT_EQ(rateSeriesFromRaw("diskWrite"), RateSeries::diskWrite);
  EXPECT_FALSE(rateSeriesFromRaw("disk"));
  EXPECT_EQ(displayName(M::cpu), "Processor");
  EXPECT_EQ(nlohmann::json(M::network), "network");
  EXPECT_THROW(nlohmann::json("bogus").get<SystemMetric>(), std::exception);
}

// The given order wins, repeats are dropped, and missing metrics follow in the default order:
// disk, cpu, disk becomes disk, cpu, then gpu, memory, network, temperature. The result thus holds
// each metric once.
TEST(SystemMetricTest, MetricOrderNormalisation) {
  struct Case {
    std::vector<M> given, expected;
  } cases[] = {
      {{}, {M::cpu, M::gpu, M::memory, M::disk, M::network, M::temperature}},
      {{M::disk, M::cpu, M::disk}, {M::disk, M::cpu, M::gpu, M::memory, M::network, M::temperature}},
      {{M::temperature, M::network, M::disk, M::memory, M::gpu, M::cpu},
       {M::temperature, M::network, M::disk, M::memory, M::gpu, M::cpu}},
  };
  for (const Case& c : cases) EXPECT_EQ(MetricOrder::normalized(c.given), c.expected);
}

TEST(SystemMetricTest, PressureLevelsAreTheKernelNumbers) {
  // The levels are 1, 2 and 4, so 3 is a gap and not a level between warning and critical.
  EXPECT_FALSE(memoryPressureLevelFromRaw(3));
  EXPECT_FALSE(memoryPressureLevelFromRaw(0));
  EXPECT_EQ(memoryPressureLevelFromRaw(4), MemoryPressureLevel::critical);
  EXPECT_EQ(memoryPressureLevelFromRaw(2), MemoryPressureLevel::warning);
  EXPECT_EQ(memoryPressureLevelFromRaw(1), MemoryPressureLevel::normal);
}

TEST(SystemReadingTest, FractionPerMetric) {
  SystemReading reading;
  for (M metric : allSystemMetrics) EXPECT_FALSE(reading.fraction(metric)) << rawName(metric);

  reading.cpu = CPULoad{0.7, 0.5, {}};
  reading.gpuDetail = GPUUtilization{0.25, std::nullopt, std::nullopt};
  reading.memory = MemoryUsage{0, 5, 5, 5, 0, 0, 0, MemoryPressureLevel::normal};
  reading.disk = DiskUsage{100, 150, std::nullopt, std::nullopt};
  reading.network = NetworkUsage{10, 20, 1, 2};
  reading.temperatures = Temperatures{50, 50, 40, 30, 20};
  // Fractions are kept within 0 and 1: the load of 0.7 + 0.5 is cut to 1, a memory total of 0
  // gives 0 without dividing, and 150 free of 100 on the disk gives 0, not -0.5.
  EXPECT_EQ(reading.fraction(M::cpu), 1.0);
  EXPECT_EQ(reading.fraction(M::gpu), 0.25);
  EXPECT_EQ(reading.fraction(M::memory), 0.0);
  EXPECT_EQ(reading.fraction(M::disk), 0.0);
  // Network and temperature have no fraction even when their values are present.
  EXPECT_FALSE(reading.fraction(M::network));
  EXPECT_FALSE(reading.fraction(M::temperature));

  reading.cpu = CPULoad{0.2, 0.1, {}};
  reading.memory = MemoryUsage{1000, 100, 200, 50, 400, 0, 0, MemoryPressureLevel::normal};
  reading.disk = DiskUsage{100, 25, 1.0, 2.0};
  EXPECT_DOUBLE_EQ(*reading.fraction(M::cpu), 0.3);
  // Used memory is (100 + 200 + 50) / 1000; the 400 in the next field is not part of it.
  EXPECT_DOUBLE_EQ(*reading.fraction(M::memory), 0.35);
  EXPECT_DOUBLE_EQ(*reading.fraction(M::disk), 0.75);
  // 350 used of a total of 1 is cut to 1.
  reading.memory->total = 1;
  EXPECT_EQ(reading.fraction(M::memory), 1.0);
  reading.disk = DiskUsage{0, 0, {}, {}};
  EXPECT_EQ(reading.fraction(M::disk), 0.0);
}

TEST(SystemReadingTest, EqualityIsFieldByFieldAndNaNNeverEquals) {
  SystemReading a;
  a.date = SystemReading::Date{std::chrono::seconds(100)};
  a.cpu = CPULoad{0.1, 0.2, {0.3}};
  SystemReading b = a;
  EXPECT_EQ(a, b);
  // Equal readings must hash alike, or unordered containers would miss them.
  EXPECT_EQ(std::hash<SystemReading>{}(a), std::hash<SystemReading>{}(b));
  b.date += std::chrono::seconds(1);
  EXPECT_NE(a, b);
  b = a;
  b.cpu->perCore[0] = NAN;
  // Comparing b with itself is intended: a NaN in a nested list must make the whole reading
  // unequal, so equality may not take a shortcut by address.
  EXPECT_NE(b, b);
  b = a;
  // A present but empty set of temperatures is not the same as none.
  b.temperatures = Temperatures{};
  EXPECT_NE(a, b);
}

TEST(SystemReadingTest, JsonRoundTripLeavesAbsentFieldsOut) {
  SystemReading reading;
  reading.date = SystemReading::Date{std::chrono::seconds(978307200 + 10)};
  reading.cpu = CPULoad{0.25, 0.5, {0.5, 1}};
  reading.gpuDetail = GPUUtilization{0.5, 0.25, std::nullopt};
  reading.memory = MemoryUsage{16, 4, 2, 1, 3, 5, 0.5, MemoryPressureLevel::critical, false};
  reading.disk = DiskUsage{100, 40, std::nullopt, 7.5};
  reading.network = NetworkUsage{1, 2, 3, std::nullopt};
  reading.temperatures = Temperatures{60, std::nullopt, std::nullopt, std::nullopt, 30};

  nlohmann::json json = reading;
  // The JSON date counts from 978307200 seconds after the epoch of the reading's clock, so only
  // the 10 added above is written.
  EXPECT_EQ(json["date"], 10.0);
  EXPECT_EQ(json["memory"]["pressureLevel"], 4);
  EXPECT_FALSE(json["gpuDetail"].contains("tiler"));
  EXPECT_FALSE(json["disk"].contains("readRate"));
  EXPECT_FALSE(json["network"].contains("totalOut"));
  EXPECT_EQ(json["temperatures"].size(), 2u);
  EXPECT_EQ(json.get<SystemReading>(), reading);

  SystemReading empty;
  nlohmann::json bare = empty;
  // The date is not optional, so it is the one key an empty reading still writes.
  EXPECT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare.get<SystemReading>(), empty);

  // A level outside the known ones makes the whole reading fail to load.
  json["memory"]["pressureLevel"] = 3;
  EXPECT_THROW(json.get<SystemReading>(), std::exception);
}
