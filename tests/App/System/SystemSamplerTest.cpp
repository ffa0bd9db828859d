/*
 * Checks how a SystemSampler turns raw counters, capacities and sensor values into a
 * SystemReading. Each test sets values on the fake sources, moves the ManualClock and calls
 * sample() with the bits it wants. Rates and processor load come from the difference to an earlier
 * snapshot, so the order of samples matters and the first one gives none. The last tests check the
 * static rules of LinuxSystemSources directly.
 */
#include "App/System/SystemSampler.h"

#include <gtest/gtest.h>

#include "App/System/LinuxSystemSources.h"
#include "tests/support/FakeSystemSources.h"
#include "tests/support/ManualClock.h"

using namespace vesk;
using namespace std::chrono_literals;
using test::FakeSystemSources;
using test::FakeTemperatureSource;

namespace {

struct SamplerTest : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  // Both pointers lead to fakes that the sampler owns, so they are valid only as long as it is.
  FakeSystemSources* sources = nullptr;
  FakeTemperatureSource* temperatures = nullptr;
  std::unique_ptr<SystemSampler> sampler;

  SamplerTest() {
    auto ownedSources = std::make_unique<FakeSystemSources>();
    auto ownedTemperatures = std::make_unique<FakeTemperatureSource>();
    sources = ownedSources.get();
    temperatures = ownedTemperatures.get();
    sampler = std::make_unique<SystemSampler>(std::move(ownedSources), std::move(ownedTemperatures), clock);
  }
  SystemReading sample(uint32_t bits) { return sampler->sample(SampleRequest{bits}); }
  // Adds the same amounts to every processor, so the overall load is busy / (busy + idle).
  void advanceTicks(uint32_t busy, uint32_t idle) {
    for (auto& t : sources->ticks) t.user += busy, t.idle += idle;
  }
};

}  // namespace

TEST_F(SamplerTest, ProcessorLoadNeedsAFreshPreviousSnapshot) {
  sources->ticks = {{100, 0, 100, 0}, {100, 0, 100, 0}};
  EXPECT_FALSE(sample(SampleRequest::cpu).cpu);
  clock->advance(2s);
  advanceTicks(50, 50);
  auto second = sample(SampleRequest::cpu);
  ASSERT_TRUE(second.cpu);
  // Each of the two processors gained 50 user and 50 idle ticks: 100 / 200 = 0.5.
  EXPECT_DOUBLE_EQ(second.cpu->user, 0.5);
  EXPECT_EQ(second.date, clock->now());

  // After 91 s the previous snapshot is too old to compare with, so there is no load. The new
  // ticks still replace it as the base for the next sample.
  clock->advance(91s);
  advanceTicks(10, 10);
  EXPECT_FALSE(sample(SampleRequest::cpu).cpu);
  clock->advance(2s);
  advanceTicks(10, 30);
  // Measured from the 91 s sample: 10 / (10 + 30) = 0.25. Counted from the older snapshot it would
  // be 20 / 60.
  EXPECT_DOUBLE_EQ(sample(SampleRequest::cpu).cpu->user, 0.25);

  // Unreadable ticks: this sample and the next have no load.
  auto ticks = sources->ticks;
  sources->ticks.clear();
  clock->advance(2s);
  EXPECT_FALSE(sample(SampleRequest::cpu).cpu);
  sources->ticks = ticks;
  clock->advance(2s);
  // The failed read discarded the previous snapshot, so this sample only sets a new base.
  EXPECT_FALSE(sample(SampleRequest::cpu).cpu);
}

TEST_F(SamplerTest, OnlyRequestedSourcesAreRead) {
  sources->memoryValue = MemoryUsage{100, 10, 10, 10, 10, 0, 0.5, MemoryPressureLevel::warning};
  sources->gpu = GPUUtilization{0.3, {}, {}};
  auto reading = sample(SampleRequest::memory);
  EXPECT_EQ(reading.memory, sources->memoryValue);
  EXPECT_FALSE(reading.gpuDetail || reading.cpu || reading.disk || reading.network || reading.temperatures);
  // The read counters show that the other sources were not even asked, not merely left out of the
  // reading.
  EXPECT_EQ(sources->tickReads + sources->capacityReads + sources->networkReads, 0);
  EXPECT_EQ(sample(SampleRequest::gpu).gpuDetail, sources->gpu);
}

TEST_F(SamplerTest, DiskCountersNeedDiskSpace) {
  sources->capacity = VolumeCapacity{1000, 400};
  sources->disk.received = {{"sda", 0}};
  sources->disk.sent = {{"sda", 0}};

  auto ioOnly = sample(SampleRequest::diskIO);
  // Rates are reported inside the disk part, which needs a capacity; without the space bit the
  // counters are not read either.
  EXPECT_FALSE(ioOnly.disk);
  EXPECT_EQ(sources->diskReads, 0);

  auto spaceOnly = sample(SampleRequest::diskSpace);
  ASSERT_TRUE(spaceOnly.disk);
  EXPECT_EQ(spaceOnly.disk->total, 1000u);
  EXPECT_FALSE(spaceOnly.disk->readRate || spaceOnly.disk->writeRate);

  auto first = sample(SampleRequest::diskSpace | SampleRequest::diskIO);
  // The space-only sample before it took no counters, so this is the first snapshot and has
  // nothing to compare with.
  EXPECT_FALSE(first.disk->readRate);
  clock->advance(2s);
  sources->disk.received["sda"] = 4000;
  sources->disk.sent["sda"] = 1000;
  auto second = sample(SampleRequest::diskSpace | SampleRequest::diskIO);
  // received counts bytes read and sent bytes written: 4000 / 2 s = 2000 and 1000 / 2 s = 500.
  EXPECT_EQ(second.disk->readRate, 2000.0);
  EXPECT_EQ(second.disk->writeRate, 500.0);
}

TEST_F(SamplerTest, VolumeCapacityIsCachedForSixtySeconds) {
  sources->capacity = VolumeCapacity{1000, 400};
  sample(SampleRequest::diskSpace);
  clock->advance(30s);
  sample(SampleRequest::diskSpace);
  EXPECT_EQ(sources->capacityReads, 1);
  // At exactly 60 s the cached capacity has expired and is read again.
  clock->advance(30s);
  sample(SampleRequest::diskSpace);
  EXPECT_EQ(sources->capacityReads, 2);

  // A failed lookup ten minutes later reports the old capacity.
  sources->capacity.reset();
  clock->advance(600s);
  EXPECT_EQ(sample(SampleRequest::diskSpace).disk->available, 400u);
}

TEST_F(SamplerTest, NoCapacityEverMeansNoDiskPart) {
  EXPECT_FALSE(sample(SampleRequest::diskSpace | SampleRequest::diskIO).disk);
  // Without a capacity to report, the counters are not read even though their bit is set.
  EXPECT_EQ(sources->diskReads, 0);
}

TEST_F(SamplerTest, NetworkRatesAndTotals) {
  sources->network.received = {{"2", 1000}, {"3", 500}};
  sources->network.sent = {{"2", 100}, {"3", 50}};
  EXPECT_FALSE(sample(SampleRequest::network).network);
  clock->advance(2s);
  sources->network.received = {{"2", 3000}, {"3", 100}};  // "3" was reset
  sources->network.sent = {{"2", 300}, {"3", 50}};
  auto reading = sample(SampleRequest::network);
  ASSERT_TRUE(reading.network);
  // Interface "2" gained 2000 bytes in 2 s. Interface "3" fell from 500 to 100 and adds nothing to
  // the rate, since a negative difference must not enter the sum.
  EXPECT_EQ(reading.network->inRate, 1000.0);
  EXPECT_EQ(reading.network->outRate, 100.0);
  // Totals use the current counters, including the one that was reset: 3000 + 100 in and 300 + 50
  // out.
  EXPECT_EQ(reading.network->totalIn, 3100u);
  EXPECT_EQ(reading.network->totalOut, 350u);

  // Unreadable interfaces: empty counters give zero rates and totals.
  sources->network = {};
  clock->advance(2s);
  auto empty = sample(SampleRequest::network);
  // The network part is still present, with zeros, unlike in the very first sample.
  EXPECT_EQ(empty.network, (NetworkUsage{0, 0, 0, 0}));
}

TEST_F(SamplerTest, TemperatureChannels) {
  temperatures->keys = {{"Tp a", 50}, {"Tp b", 70}, {"Tg c", 60}};
  temperatures->devices = {{"NAND nvme", 40}, {"BAT0 battery", 30}, {"PMU tdie", 90}};

  auto cpuOnly = sample(SampleRequest::cpuTemperature);
  ASSERT_TRUE(cpuOnly.temperatures);
  // The first two fields are the highest and the mean of the Tp values: 70 and (50 + 70) / 2 = 60.
  EXPECT_EQ(*cpuOnly.temperatures, (Temperatures{70.0, 60.0, {}, {}, {}}));
  EXPECT_EQ(temperatures->deviceReads, 0);

  auto gpuOnly = sample(SampleRequest::gpuTemperature);
  EXPECT_EQ(*gpuOnly.temperatures, (Temperatures{{}, {}, 60.0, {}, {}}));

  auto all = sample(SampleRequest::allTemperatures);
  // The 90 of "PMU tdie" is ignored while key sensors exist; the devices supply only the 40 and
  // the 30 here.
  EXPECT_EQ(*all.temperatures, (Temperatures{70.0, 60.0, 60.0, 40.0, 30.0}));

  // Without key sensors the device sensors serve every temperature request.
  temperatures->keys.clear();
  auto fallback = sample(SampleRequest::cpuTemperature);
  // Only the processor was asked for, yet the fallback also fills in 40 and 30. The single 90 is
  // both highest and mean.
  EXPECT_EQ(*fallback.temperatures, (Temperatures{90.0, 90.0, {}, 40.0, 30.0}));

  temperatures->devices.clear();
  auto nothing = sample(SampleRequest::gpuTemperature);
  ASSERT_TRUE(nothing.temperatures);  // present although every field is absent
  EXPECT_EQ(*nothing.temperatures, Temperatures{});
}

TEST(LinuxSystemSourcesTest, MemoryPressureRules) {
  struct Case {
    // available is a percentage, and the pressure is the rest of it as a share, kept within 0 to
    // 1: 25 gives 0.75, 120 gives 0 and -5 gives 1. An unknown value counts as no pressure.
    std::optional<double> available;
    double pressure;
  } pressures[] = {{120, 0}, {-5, 1}, {100, 0}, {25, 0.75}, {std::nullopt, 0}};
  for (const auto& c : pressures) EXPECT_DOUBLE_EQ(LinuxSystemSources::pressure(c.available), c.pressure);

  struct Level {
    std::optional<int> number;
    MemoryPressureLevel level;
  } levels[] = {{3, MemoryPressureLevel::critical}, {4, MemoryPressureLevel::critical},
                {2, MemoryPressureLevel::warning},  {1, MemoryPressureLevel::normal},
                {0, MemoryPressureLevel::normal},   {std::nullopt, MemoryPressureLevel::normal}};
  for (const auto& c : levels) EXPECT_EQ(LinuxSystemSources::pressureLevel(c.number), c.level);
}

TEST(LinuxSystemSourcesTest, BusiestGraphicsProcessor) {
  EXPECT_FALSE(LinuxSystemSources::busiest({}));
  // The highest percentage wins and is then held within 0 to 1: 150 becomes 1.0, -3 becomes 0.0
  // and 40 becomes 0.4. An empty list gives no value instead of zero.
  EXPECT_EQ(LinuxSystemSources::busiest({20, 150, 40})->device, 1.0);
  EXPECT_EQ(LinuxSystemSources::busiest({-3})->device, 0.0);
  EXPECT_EQ(LinuxSystemSources::busiest({20, 40}), (GPUUtilization{0.4, {}, {}}));
}
