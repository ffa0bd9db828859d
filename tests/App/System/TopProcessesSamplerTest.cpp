/*
 * Checks the per-process figures behind the metric details by editing files of a fake /proc tree
 * between two passes of one sampler. The usual path is a first pass that records counters, a
 * rewrite of some files, a jump of the clock by 2 s, and a second pass whose rates are the
 * difference divided by those 2 s. Memory needs a single pass, since it is an amount and not a
 * rate. The last test reads the real machine, so it checks just that rows exist, are named and
 * stay within the limit.
 */
#include "App/System/TopProcessesSampler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/ManualClock.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A writable copy of the fixture /proc tree and a sampler on virtual time.
class TopProcessesSamplerTest : public ::testing::Test {
 protected:
  // The process id and the test name keep the trees of parallel runs apart. Leftovers go first
  // because the copy has no overwrite option and would fail on existing files. Links are copied as
  // links, so their targets need not exist.
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("procs-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::copy(fs::path(VESK_FIXTURES_DIR) / "procs", root_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The wait for the first window moves the manual clock instead of sleeping, so 500 ms pass at
  // once. The function captures the fixture, so the sampler must not outlive the test.
  TopProcessesSampler makeSampler() {
    return TopProcessesSampler({root_, clock_, std::chrono::milliseconds(500),
                                [this](std::chrono::nanoseconds duration, std::stop_token) { clock_->advance(duration); }});
  }
  void write(const std::string& relative, const std::string& text) { test::writeText(root_ / relative, text); }
  static std::vector<std::string> names(const std::vector<ProcessUsage>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row.name);
    return result;
  }

  fs::path root_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

// The name holds spaces and parentheses, so a parser must look for the last closing one. Processor
// time is utime plus the fixed 300 ticks of system time; the start time stays 5000, which marks it
// as the same process.
std::string stat4242(int utime) {
  return "4242 (my (weird) name) R 1 4242 4242 0 -1 4194304 100 0 0 0 " + std::to_string(utime) +
         " 300 0 0 20 0 4 0 5000 500000 1000 18446744073709551615 1 1 0\n";
}

TEST_F(TopProcessesSamplerTest, ProcessorShareOverTheIntervalWithFullNames) {
  auto sampler = makeSampler();
  const auto first = sampler.cpu();
  // Nothing moved in the first window; unreadable processes are left out.
  EXPECT_EQ(names(first), (std::vector<std::string>{"systemd", "chromium-browser", "my (weird) name"}));
  for (const auto& row : first) EXPECT_EQ(row.value, 0);

  write("4242/stat", stat4242(800));  // 100 ticks more = 1 s of processor time
  clock_->advance(std::chrono::seconds(2));
  // The temperature list is answered with processor shares, measured from the counters that cpu()
  // left behind.
  const auto second = sampler.list(SystemMetric::temperature);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second[0].pid, 4242);
  // With 100 ticks a second, 100 ticks are 1 s of work in a 2 s interval: 50 percent.
  EXPECT_DOUBLE_EQ(second[0].value, 100.0 / ProcReader::clockTicksPerSecond() / 2 * 100);
  EXPECT_EQ(second[0].secondary, std::nullopt);
}

TEST_F(TopProcessesSamplerTest, ReusedProcessIdsAndVanishedProcessesAreSkipped) {
  auto sampler = makeSampler();
  sampler.cpu();
  // pid 900 now belongs to a new process (other start time); 4242 exits.
  write("900/stat", "900 (other) S 1 900 900 0 -1 4194304 100 0 0 0 9000 1000 0 0 20 0 12 0 99999 1 1 1 1 1 0\n");
  fs::remove_all(root_ / "4242");
  clock_->advance(std::chrono::seconds(2));
  // Pid 900 has no earlier counters under its new start time, so its 10000 ticks must not be
  // compared with those of the old process.
  EXPECT_EQ(names(sampler.cpu()), (std::vector<std::string>{"systemd"}));
}

TEST_F(TopProcessesSamplerTest, MemoryIsResidentBytesHeaviestFirst) {
  auto sampler = makeSampler();
  const auto rows = sampler.memory();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].pid, 900);
  // The fixture's resident size is counted in pages: with pages of 4096 bytes, 20000 of them are
  // 81920000 bytes.
  EXPECT_DOUBLE_EQ(rows[0].value, 20000.0 * ProcReader::pageSize());
  EXPECT_EQ(rows[1].pid, 1);
  EXPECT_EQ(rows[2].pid, 4242);
}

TEST_F(TopProcessesSamplerTest, DiskRatesAppearWithTheSecondPass) {
  auto sampler = makeSampler();
  EXPECT_TRUE(sampler.disk().empty());
  write("4242/io", "read_bytes: 45056\nwrite_bytes: 8192\n");   // +4096 read
  write("900/io", "read_bytes: 0\nwrite_bytes: 1069056\n");     // +20480 written
  write("555/io", "read_bytes: 999999\nwrite_bytes: 0\n");      // no stat: not a process we can name
  clock_->advance(std::chrono::seconds(2));
  const auto rows = sampler.list(SystemMetric::disk);
  // Rates are bytes over 2 s: 20480 / 2 = 10240 written and 4096 / 2 = 2048 read. The value is the
  // read rate and the secondary the write rate; pid 900 leads although it read nothing, so the
  // order does not rest on reads alone.
  const std::vector<ProcessUsage> expected = {{900, "chromium-browser", 0, 10240}, {4242, "my (weird) name", 2048, 0}};
  EXPECT_EQ(rows, expected);
}

TEST_F(TopProcessesSamplerTest, GraphicsShareFromDrmClients) {
  auto sampler = makeSampler();
  EXPECT_TRUE(sampler.gpu().empty());
  const std::string fdinfo =
      "drm-driver:\tamdgpu\ndrm-client-id:\t17\ndrm-engine-gfx:\t2500000000 ns\ndrm-engine-compute:\t500000000 ns\n";
  write("900/fdinfo/3", fdinfo);
  // Both descriptors name client 17, so its engine time must count once; added per descriptor, the
  // share would come out too high. The expected 50 is 1 s of engine time in 2 s.
  write("900/fdinfo/4", fdinfo);
  clock_->advance(std::chrono::seconds(2));
  const auto rows = sampler.gpu();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "chromium-browser");
  EXPECT_DOUBLE_EQ(rows[0].value, 50);
}

TEST_F(TopProcessesSamplerTest, NetworkIsUnavailable) {
  auto sampler = makeSampler();
  EXPECT_TRUE(sampler.list(SystemMetric::network).empty());
}

TEST(TopProcessesSamplerLive, ReadsThisMachine) {
  auto machine = TopProcessesSampler::Dependencies::forThisMachine();
  // Real time passes here, so a short window keeps the cpu() call below quick.
  machine.firstWindow = std::chrono::milliseconds(50);
  TopProcessesSampler sampler(machine);
  const auto memory = sampler.memory();
  ASSERT_FALSE(memory.empty());
  EXPECT_LE(memory.size(), TopProcessesSampler::kLimit);
  for (const auto& row : memory) EXPECT_FALSE(row.name.empty());
  EXPECT_FALSE(sampler.cpu().empty());
}

}  // namespace
}  // namespace vesk
