#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "App/System/MetricIcon.h"
#include "App/System/SystemSampler.h"
#include "Platform/System/KernelFiles.h"
#include "tests/support/ChildProcess.h"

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
  // The user's capacity as df counts it: root's reserved blocks are left out.
  EXPECT_EQ(reading.disk->total, uint64_t(root.f_blocks - root.f_bfree + root.f_bavail) * root.f_frsize);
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

// The disk item shows what df shows in its Use% column for /. df rounds up and others write
// to the volume meanwhile, so within one point.
TEST(ThisMachineSampleTest, TheDiskItemShowsDfsUseOfTheRootVolume) {
  auto sampler = SystemSampler::forThisMachine();
  const SystemReading reading = sampler->sample(SampleRequest{SampleRequest::diskSpace});
  const auto df = test::runProgram("df", {"--output=pcent", "/"}, "");
  std::istringstream output(df.out);
  std::string header;
  int percent = -1;
  std::getline(output, header);
  output >> percent;
  ASSERT_GE(percent, 0) << df.out;
  const auto lines = MetricIcon::lines(SystemMetric::disk, reading);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_TRUE(lines[0].text.ends_with("%")) << lines[0].text;
  EXPECT_NEAR(std::stoi(lines[0].text), percent, 1) << lines[0].text << " vs df " << percent << "%";
}
