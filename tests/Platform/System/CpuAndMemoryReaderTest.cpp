/*
 * Checks the processor and memory readers against a recorded machine and against small fake proc
 * and sys trees. Each reader takes its root folders as arguments, so a test can write just the
 * lines it needs and leave out others. The memory tests go from the plain sums to missing fields,
 * then to when compressed memory counts as present, and finally to the pressure limits on their
 * own.
 */
#include <gtest/gtest.h>

#include "Platform/System/CpuTicksReader.h"
#include "Platform/System/MemoryReader.h"
#include "tests/support/FakeTree.h"

using namespace vesk;
using test::FakeTree;
using test::fixture;

TEST(CpuTicksReaderTest, ReadsEveryProcessorLineOfTheMachine) {
  auto ticks = CpuTicksReader::read(fixture("proc-vm"));
  // Eight entries means one for each processor; the summed cpu line is not among them. Of the ten
  // columns in a line the first eight are kept.
  ASSERT_EQ(ticks.size(), 8u);
  // cpu0 87152 0 33073 76696 49 0 424 0 0 0
  EXPECT_EQ(ticks[0], (KernelCpuTicks{87152, 0, 33073, 76696, 49, 0, 424, 0}));
}

TEST(CpuTicksReaderTest, EdgeCases) {
  struct Case {
    const char* label;
    const char* stat;
    size_t processors;
  } cases[] = {
      {"no trailing newline", "cpu  1 2 3 4\ncpu0 1 2 3 4 5 6 7 8\ncpu1 1 2 3 4", 2},
      {"four columns of an old kernel", "cpu0 1 2 3 4\n", 1},
      {"malformed processor line drops the sample", "cpu0 1 2 3 4\ncpu1 1 x 3 4\n", 0},
      {"too few columns", "cpu0 1 2 3\n", 0},
      {"empty", "", 0},
  };
  // One malformed line empties the whole result, even though cpu0 before it is valid, so a caller
  // never gets a list with a processor left out.
  for (const Case& c : cases) {
    FakeTree proc;
    proc.write("stat", c.stat);
    EXPECT_EQ(CpuTicksReader::read(proc.root()).size(), c.processors) << c.label;
  }
  FakeTree missing;
  EXPECT_TRUE(CpuTicksReader::read(missing.root()).empty());
}

TEST(MemoryReaderTest, DerivesTheFiguresFromTheMachine) {
  FakeTree sys;
  auto memory = MemoryReader::read(fixture("proc-vm"), sys.root());
  ASSERT_TRUE(memory);
  constexpr uint64_t kiB = 1024;
  EXPECT_EQ(memory->total, 24682084 * kiB);
  // The same 12656 kB is added here and taken off the cached figure below, so it is counted once.
  EXPECT_EQ(memory->app, (5366772 + 12656) * kiB);
  EXPECT_EQ(memory->wired, (68772 + 5920 + 25236 + 0 + 2976) * kiB);
  EXPECT_EQ(memory->compressed, 0u);
  EXPECT_EQ(memory->cached, (9251580 - 12656 + 27144 + 337704) * kiB);
  EXPECT_EQ(memory->swapUsed, 0u);
  ASSERT_TRUE(memory->availablePercent);
  // 18692104 of 24682084 kB is about 75.7 percent.
  EXPECT_NEAR(*memory->availablePercent, 18692104.0 * 100 / 24682084, 1e-9);
  EXPECT_EQ(memory->pressureLevel, 1);
}

TEST(MemoryReaderTest, SwapZramPressureAndMissingFields) {
  FakeTree proc, sys;
  // Swap in use is 500 - 200 = 300 kB. The file has no MemAvailable line, so the available
  // percentage is absent while the other figures are still read.
  proc.write("meminfo",
             "MemTotal: 1000 kB\nCached: 10 kB\nShmem: 20 kB\nSwapTotal: 500 kB\n"
             "SwapFree: 200 kB\nZswap: 3 kB\nHugePages_Total: 2\nHugepagesize: 2048 kB");
  proc.write("pressure/memory", "some avg10=12.50 avg60=1.00 avg300=0.00 total=5\n"
                                "full avg10=1.00 avg60=0.00 avg300=0.00 total=1\n");
  sys.write("block/zram0/mm_stat", "4096 1024 8192 0 8192 0 0 0 0\n");
  auto memory = MemoryReader::read(proc.root(), sys.root());
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->swapUsed, 300u * 1024);
  // The 3 kB of zswap are added to the 8192 bytes of memory zram occupies, not to its 4096 bytes
  // of original data or their 1024 compressed bytes: 3072 + 8192 = 11264.
  EXPECT_EQ(memory->compressed, 3u * 1024 + 8192);
  EXPECT_EQ(memory->cached, 0u);  // Shmem larger than Cached does not underflow
  // Huge pages are counted as count times page size, 2 x 2048 kB, although none of the other wired
  // fields is present.
  EXPECT_EQ(memory->wired, 2u * 2048 * 1024);
  EXPECT_FALSE(memory->availablePercent);
  EXPECT_EQ(memory->pressureLevel, 2);

  // Without the pressure file only the level goes missing. Without MemTotal, as below, there is no
  // reading at all.
  proc.remove("pressure");
  EXPECT_FALSE(MemoryReader::read(proc.root(), sys.root())->pressureLevel);
  proc.write("meminfo", "MemFree: 10 kB\n");
  EXPECT_FALSE(MemoryReader::read(proc.root(), sys.root()));
}

// Compressed memory is a quantity only where zram or zswap is in use; elsewhere the detail leaves
// its row out rather than showing zero. A loaded zram module alone makes an unconfigured zram0,
// and zswap switched on without swap stores nothing.
TEST(MemoryReaderTest, CompressedMemoryExistsOnlyWithZramOrZswapInUse) {
  const struct {
    const char* label;
    const char* meminfo;       // after MemTotal
    const char* zswapEnabled;  // /sys/module/zswap/parameters/enabled, none = no module
    const char* zramDisksize;  // /sys/block/zram0/disksize, none = no device
    const char* zramStat;      // /sys/block/zram0/mm_stat
    bool compresses;
  } cases[] = {
      {"neither", "Zswap: 0 kB\n", nullptr, nullptr, nullptr, false},
      {"zswap module off", "Zswap: 0 kB\nSwapTotal: 0 kB\n", "N\n", nullptr, nullptr, false},
      {"zswap on, no swap", "Zswap: 0 kB\nSwapTotal: 0 kB\n", "Y\n", nullptr, nullptr, false},
      {"zswap on with swap, empty pool", "Zswap: 0 kB\nSwapTotal: 4096 kB\n", "Y\n", nullptr, nullptr, true},
      {"zswap off, pages still stored", "Zswap: 8 kB\n", "N\n", nullptr, nullptr, true},
      {"zram module loaded, device unconfigured", "Zswap: 0 kB\n", "N\n", "0\n", "0 0 0 0 0 0 0 0 0\n", false},
      {"zram device set up, empty", "", nullptr, "8589934592\n", "0 0 0 0 0 0 0 0 0\n", true},
      {"zram holding pages", "", nullptr, "8589934592\n", "4096 1024 8192 0 8192 0 0 0 0\n", true},
      {"disksize unreadable, pages held", "", nullptr, nullptr, "4096 1024 8192 0 8192 0 0 0 0\n", true},
  };
  for (const auto& c : cases) {
    FakeTree proc, sys;
    // MemTotal has to be there in each case, since a reading without it fails before the flag can
    // be checked.
    proc.write("meminfo", std::string("MemTotal: 1000 kB\n") + c.meminfo);
    // A null pointer leaves the file out, which keeps "no such module or device" apart from a file
    // that says N or 0.
    if (c.zswapEnabled) sys.write("module/zswap/parameters/enabled", c.zswapEnabled);
    if (c.zramDisksize) sys.write("block/zram0/disksize", c.zramDisksize);
    if (c.zramStat) sys.write("block/zram0/mm_stat", c.zramStat);
    auto memory = MemoryReader::read(proc.root(), sys.root());
    ASSERT_TRUE(memory) << c.label;
    EXPECT_EQ(memory->compresses, c.compresses) << c.label;
  }
}

// The first value reaches level 2 at 10 and level 4 at 40, and the second raises the level to 4 at
// 10. The limits themselves belong to the higher level: 9.99 is still 1, 10 is not.
TEST(MemoryReaderTest, PressureLevelThresholds) {
  EXPECT_EQ(MemoryReader::pressureLevel(0, 0), 1);
  EXPECT_EQ(MemoryReader::pressureLevel(9.99, 9.99), 1);
  EXPECT_EQ(MemoryReader::pressureLevel(10, 0), 2);
  EXPECT_EQ(MemoryReader::pressureLevel(40, 0), 4);
  EXPECT_EQ(MemoryReader::pressureLevel(10, 10), 4);
}
