#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "App/System/SystemSampler.h"
#include "Platform/System/KernelFiles.h"

using namespace vesk;

namespace {
uint64_t meminfoBytes(const std::string& key) {
  std::ifstream file("/proc/meminfo");
  std::string name;
  uint64_t value = 0;
  std::string unit;
  while (file >> name >> value) {
    std::getline(file, unit);
    if (name == key + ":") return value * 1024;
  }
  return 0;
}
}  // namespace

// Samples this machine twice and checks the figures against /proc and statvfs.
TEST(ThisMachineSampleTest, ReportsPlausibleFiguresConsistentWithProc) {
  auto sampler = SystemSampler::forThisMachine();
  SampleRequest all{SampleRequest::all};
  sampler->sample(all);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // counters need time to move
  SystemReading reading = sampler->sample(all);

  ASSERT_TRUE(reading.cpu);
  EXPECT_GE(reading.cpu->user, 0);
  EXPECT_LE(reading.cpu->user + reading.cpu->system, 1.0 + 1e-9);
  EXPECT_EQ(reading.cpu->perCore.size(), std::thread::hardware_concurrency());

  ASSERT_TRUE(reading.memory);
  EXPECT_EQ(reading.memory->total, meminfoBytes("MemTotal"));
  EXPECT_GT(reading.memory->app, 0u);
  EXPECT_LT(reading.memory->app + reading.memory->wired, reading.memory->total);
  EXPECT_GE(reading.memory->pressure, 0);
  EXPECT_LE(reading.memory->pressure, 1);

  ASSERT_TRUE(reading.disk);
  struct statvfs root {};
  ASSERT_EQ(statvfs("/", &root), 0);
  EXPECT_EQ(reading.disk->total, uint64_t(root.f_blocks) * root.f_frsize);
  ASSERT_TRUE(reading.disk->readRate && reading.disk->writeRate);
  EXPECT_GE(*reading.disk->readRate, 0);

  ASSERT_TRUE(reading.network);
  EXPECT_GE(reading.network->inRate, 0);
  ASSERT_TRUE(reading.network->totalIn);

  ASSERT_TRUE(reading.temperatures);  // present; its fields depend on the sensors there are
  for (auto value : {reading.temperatures->cpu, reading.temperatures->gpu, reading.temperatures->ssd}) {
    if (!value) continue;
    EXPECT_GE(*value, 1);
    EXPECT_LE(*value, 130);
  }
}
