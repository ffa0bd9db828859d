/*
 * Checks the rules that turn a system reading into findings for the user. Each test fills in the
 * part of a reading that one metric needs, adds recent history, top processes or a connection
 * state, and compares the ids, severity and English text that come back. Many inputs sit exactly
 * on or just beside a limit, so the tables also show which limits are inclusive. A reading without
 * the needed group gives no finding, and figures that cannot be shown become a dash.
 */
#include "Core/Insights/InsightEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/System/MetricFormat.h"

namespace vesk {
namespace {

using Severity = Insight::Severity;
constexpr const char* kLocale = "en";
// The detail text of a busy finding when no process is passed in.
constexpr const char* kNoProcesses = "Open the list below to see which processes are responsible.";
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

SystemReading cpuReading(double load) {
  SystemReading reading;
  reading.cpu = CPULoad{load, 0, {}};
  return reading;
}

// The unit of `value` depends on the metric: percent for the processor and graphics, bytes for
// memory. The disk rule words its detail from `secondary` instead.
ProcessUsage process(std::string name, double value, std::optional<double> secondary = std::nullopt) {
  return {1234, std::move(name), value, secondary};
}

std::vector<std::string> ids(const std::vector<Insight>& insights) {
  std::vector<std::string> result;
  for (const auto& insight : insights) result.push_back(insight.id);
  return result;
}

// Goes through the public entry point with a fixed locale, so rule selection and sorting are
// tested along with each rule, and the texts can be compared literally.
std::vector<Insight> run(SystemMetric metric, const SystemReading& reading, const std::vector<double>& history = {},
                         const std::vector<ProcessUsage>& processes = {},
                         const std::optional<ConnectionState>& connection = std::nullopt) {
  return InsightEngine::insights(metric, reading, history, processes, connection, kLocale);
}

TEST(InsightEngine, ProcessorBusyFollowsTheLoadAndTheRecentMean) {
  // The mean needs ten values and counts from 0.8 up. A plain double sum of ten times 0.8 falls
  // just short of 8, so the exact 0.8 row is sensitive to how the mean is computed. In the next
  // row the zeros are inserted in front, where the oldest values are; over all 30 values the mean
  // would be about 0.27. A load from 0.95 up is critical whatever the history says.
  struct Case {
    const char* what;
    double load;
    std::vector<double> history;
    std::vector<std::string> ids;
    Severity severity;
  } cases[] = {
      {"nine busy values are no recent mean", 0.5, std::vector<double>(9, 0.99), {}, Severity::info},
      {"a sustained mean of exactly 0.8", 0.5, std::vector<double>(10, 0.8), {"cpu-busy"}, Severity::warning},
      {"only the last ten values count", 0.5,
       [] { std::vector<double> h(10, 0.8); h.insert(h.begin(), 20, 0.0); return h; }(), {"cpu-busy"}, Severity::warning},
      {"a load of exactly 0.95", 0.95, {}, {"cpu-busy"}, Severity::critical},
      {"a load above 1", 1.3, std::vector<double>(10, 0.1), {"cpu-busy"}, Severity::critical},
      {"a quiet machine", 0.24, {}, {}, Severity::info},
  };
  for (const auto& c : cases) {
    auto found = run(SystemMetric::cpu, cpuReading(c.load), c.history);
    EXPECT_EQ(ids(found), c.ids) << c.what;
    // Rows that expect no finding carry a placeholder severity, which is not compared.
    if (!found.empty()) {
      EXPECT_EQ(found[0].severity, c.severity) << c.what;
      EXPECT_EQ(found[0].title, "The processor is busy");
      EXPECT_EQ(found[0].detail, kNoProcesses);
      EXPECT_EQ(found[0].metric, SystemMetric::cpu);
    }
  }
}

TEST(InsightEngine, AttributesTheLoadToTheTopProcessWithWhatTheCatalogKnows) {
  auto unknown = run(SystemMetric::cpu, cpuReading(0.97), {}, {process("make", 42.4), process("sh", 3)});
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].detail, "Most of it comes from make (42 %).");

  auto known = run(SystemMetric::cpu, cpuReading(0.97), {}, {process("kernel_task", 87.6)});
  EXPECT_EQ(known[0].detail,
            "Most of it comes from kernel_task (88 %). The kernel holds back the CPU to cool this computer down "
            "(thermal throttling). Give it airflow, close heavy apps, and avoid charging while it is hot.");
}

TEST(InsightEngine, ReassuresAboutKnownPassingActivity) {
  struct Case {
    const char* what;
    double load;
    ProcessUsage top;
    bool shown;
  } cases[] = {
      {"a known busy indexer", 0.25, process("mds_stores", 30), true},
      {"just under 30 percent", 0.25, process("mds_stores", 29.9), false},
      {"a load below 0.25", 0.24, process("mds_stores", 80), false},
      {"a process the catalog does not know", 0.5, process("make", 80), false},
      {"a known process without an activity text", 0.5, process("WindowServer", 80), false},
  };
  for (const auto& c : cases) {
    // Nine history values are one too few for the busy rule, however high they are, so a finding
    // here can only be the reassuring one.
    auto found = run(SystemMetric::cpu, cpuReading(c.load), std::vector<double>(9, 0.99), {c.top});
    EXPECT_EQ(found.size(), c.shown ? 1u : 0u) << c.what;
    if (c.shown && !found.empty()) {
      EXPECT_EQ(found[0].id, "cpu-activity");
      EXPECT_EQ(found[0].severity, Severity::info);
      EXPECT_EQ(found[0].title, "Spotlight is indexing files; it will settle on its own.");
      EXPECT_EQ(found[0].detail, "Most of it comes from mds_stores (30 %).");
    }
  }
  EXPECT_FALSE(InsightEngine::activity({}, kLocale));
}

// The finding starts at 90 degrees and becomes critical at 100. The severity goes by the unrounded
// value, so 99.6 is shown as 100 but remains a warning.
TEST(InsightEngine, ThermalFindingUsesTheHottestCore) {
  struct Case {
    double celsius;
    std::optional<Severity> severity;
    const char* figure;
  } cases[] = {{89.9, std::nullopt, ""},
               {90, Severity::warning, "90"},
               {99.6, Severity::warning, "100"},
               {100, Severity::critical, "100"}};
  for (const auto& c : cases) {
    SystemReading reading;  // no processor group: the processor popover still shows the heat
    reading.temperatures = Temperatures{c.celsius, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // The same finding appears under both metrics, and it names temperature as its metric even
    // when the processor was asked for.
    for (auto metric : {SystemMetric::cpu, SystemMetric::temperature}) {
      auto found = run(metric, reading);
      ASSERT_EQ(found.size(), c.severity ? 1u : 0u) << c.celsius;
      if (!c.severity) continue;
      EXPECT_EQ(found[0].id, "thermal");
      EXPECT_EQ(found[0].metric, SystemMetric::temperature);
      EXPECT_EQ(found[0].severity, *c.severity);
      EXPECT_EQ(found[0].title, "This computer is running hot");
      EXPECT_EQ(found[0].detail, std::string("The hottest core is at ") + c.figure +
                                     " \u00B0C; the system will throttle performance to cool down. Check airflow and "
                                     "what is loading the CPU and GPU.");
    }
  }
  // The temperature group is present but holds no core value, which must give no finding instead
  // of one about 0 degrees.
  SystemReading noSensor;
  noSensor.temperatures = Temperatures{};
  EXPECT_TRUE(InsightEngine::thermal(noSensor).empty());
}

// At 101 degrees the thermal finding is critical, while a mean of 0.9 with a load of 0.5 makes
// cpu-busy only a warning, so thermal moves to the front.
TEST(InsightEngine, CriticalFindingsComeFirstAndEqualOnesKeepTheirOrder) {
  SystemReading reading = cpuReading(0.5);
  reading.temperatures = Temperatures{101, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  auto found = run(SystemMetric::cpu, reading, std::vector<double>(10, 0.9));
  EXPECT_EQ(ids(found), (std::vector<std::string>{"thermal", "cpu-busy"}));

  SystemReading memory;
  // Swap of 9 GiB on a 16 GiB machine and a raised pressure level give two findings at once, with
  // pressure first.
  memory.memory = MemoryUsage{16 * kGiB, 0, 0, 0, 0, 9 * kGiB, 0.9, MemoryPressureLevel::warning};
  EXPECT_EQ(ids(run(SystemMetric::memory, memory)), (std::vector<std::string>{"memory-pressure", "memory-swap"}));
}

// History decides whether there is a finding: nine values are too few, a mean of 0.84 is too low
// and 0.85 is enough. The current device load then sets the severity, critical at 1.0 and a
// warning at 0.94. Without a graphics group the history alone gives nothing.
TEST(InsightEngine, GraphicsNeedsTenBusyValues) {
  SystemReading reading;
  reading.gpuDetail = GPUUtilization{1.0, std::nullopt, std::nullopt};
  EXPECT_TRUE(run(SystemMetric::gpu, reading, std::vector<double>(9, 1.0)).empty());
  EXPECT_TRUE(run(SystemMetric::gpu, reading, std::vector<double>(10, 0.84)).empty());
  auto busy = run(SystemMetric::gpu, reading, std::vector<double>(10, 0.85), {process("Xorg", 91.2)});
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0].id, "gpu-busy");
  EXPECT_EQ(busy[0].severity, Severity::critical);
  EXPECT_EQ(busy[0].title, "The graphics processor is busy");
  EXPECT_EQ(busy[0].detail, "Most of it comes from Xorg (91 %).");
  reading.gpuDetail->device = 0.94;
  EXPECT_EQ(run(SystemMetric::gpu, reading, std::vector<double>(10, 0.9))[0].severity, Severity::warning);
  EXPECT_TRUE(run(SystemMetric::gpu, SystemReading{}, std::vector<double>(10, 1.0)).empty());
}

// Swap of 9 GiB out of 16 is reported, but 8 GiB, exactly half, is not.
TEST(InsightEngine, MemoryPressureAndSwap) {
  SystemReading reading;
  reading.memory = MemoryUsage{16 * kGiB, 0, 0, 0, 0, 9 * kGiB, 0.2, MemoryPressureLevel::normal};
  auto swap = run(SystemMetric::memory, reading);
  ASSERT_EQ(ids(swap), std::vector<std::string>{"memory-swap"});
  EXPECT_EQ(swap[0].severity, Severity::info);
  EXPECT_EQ(swap[0].title, "Heavy swapping to disk");
  EXPECT_EQ(swap[0].detail, MetricFormat::memoryBytes(9 * kGiB, kLocale) +
                                " of memory lives in swap on the disk, which slows this computer down and wears the disk.");
  reading.memory->swapUsed = 8 * kGiB;
  EXPECT_TRUE(run(SystemMetric::memory, reading).empty());

  // The pressure fraction is still the low 0.2 from above, so the reported level alone brings up
  // this finding and its severity.
  reading.memory->pressureLevel = MemoryPressureLevel::critical;
  auto pressure = run(SystemMetric::memory, reading, {}, {process("firefox", 3.0 * kGiB)});
  ASSERT_EQ(pressure.size(), 1u);
  EXPECT_EQ(pressure[0].severity, Severity::critical);
  EXPECT_EQ(pressure[0].title, "This computer is running out of memory");
  EXPECT_EQ(pressure[0].detail, "Most of it comes from firefox (" + MetricFormat::memoryBytes(3 * kGiB, kLocale) +
                                    "). Web pages and browser tabs; each tab can take its own memory and CPU. Close "
                                    "or suspend heavy tabs; the browser's own task manager shows which.");
  // A negative or not-a-number byte count never stops the rules.
  auto odd = run(SystemMetric::memory, reading, {}, {process("x", -5)});
  EXPECT_EQ(odd[0].detail, "Most of it comes from x (" + MetricFormat::memoryBytes(0, kLocale) + ").");
  auto nan = run(SystemMetric::memory, reading, {}, {process("x", std::numeric_limits<double>::quiet_NaN())});
  EXPECT_EQ(nan[0].detail, "Most of it comes from x (\u2013).");
  EXPECT_TRUE(run(SystemMetric::memory, SystemReading{}).empty());
}

// Free space of 20 percent (100 of 500) already warns and 10 percent (50 of 500) is critical,
// while 101 of 500 is enough. Writing must exceed 100,000,000 bytes a second, so 1e8 itself does
// not count. A total of 0, or more available than total, gives no finding about space, but the
// write rule still works without a usable total.
TEST(InsightEngine, DiskFillingAndHeavyWrites) {
  constexpr uint64_t kGB = 1'000'000'000;
  struct Case {
    uint64_t total, available;
    std::optional<double> writeRate;
    std::vector<std::string> ids;
    Severity first;
  } cases[] = {
      {500 * kGB, 100 * kGB, std::nullopt, {"disk-full"}, Severity::warning},
      {500 * kGB, 50 * kGB, std::nullopt, {"disk-full"}, Severity::critical},
      {500 * kGB, 101 * kGB, 1e8, {}, Severity::info},
      {0, 0, 100'000'001, {"disk-writing"}, Severity::info},
      {100 * kGB, 200 * kGB, std::nullopt, {}, Severity::info},
      {500 * kGB, 10 * kGB, 2e8, {"disk-full", "disk-writing"}, Severity::critical},
  };
  for (const auto& c : cases) {
    SystemReading reading;
    reading.disk = DiskUsage{c.total, c.available, std::nullopt, c.writeRate};
    auto found = run(SystemMetric::disk, reading, {}, {process("rsync", 1e6, 2.5e8)});
    EXPECT_EQ(ids(found), c.ids) << c.total << " " << c.available;
    if (!found.empty()) {
      EXPECT_EQ(found[0].severity, c.first);
    }
  }
  SystemReading reading;
  reading.disk = DiskUsage{500 * kGB, 50 * kGB, std::nullopt, 2e8};
  // The process has no secondary value, so the write finding below shows a rate of 0 and not the
  // 1e6 of its primary value.
  auto found = run(SystemMetric::disk, reading, {}, {process("rsync", 1e6)});
  EXPECT_EQ(found[0].title, "The disk is filling up");
  EXPECT_EQ(found[0].detail, "Only " + MetricFormat::fileBytes(50 * kGB, kLocale) +
                                 " left. Usual suspects: build folders, container images, app caches "
                                 "and the Downloads folder.");
  EXPECT_EQ(found[1].title, "Heavy disk writes");
  EXPECT_EQ(found[1].detail, "Most of it comes from rsync (" + MetricFormat::rate(0, kLocale) + ").");
}

TEST(InsightEngine, NetworkFindingsNeedAConnectionState) {
  // Latency and jitter are rounded to whole milliseconds: 312.5 becomes 313 and 80.49 becomes 80.
  auto slow = run(SystemMetric::network, {}, {}, {}, ConnectionState::degraded(312.5, 80.49));
  ASSERT_EQ(slow.size(), 1u);
  EXPECT_EQ(slow[0].id, "network-slow");
  EXPECT_EQ(slow[0].severity, Severity::warning);
  EXPECT_EQ(slow[0].title, "Poor connection");
  EXPECT_EQ(slow[0].detail,
            "Latency 313 ms, jitter 80 ms. Moving closer to the router or using a cable usually helps.");
  // With or without a link the finding is the same, so its advice has to cover both the cable and
  // the router.
  for (bool hasLink : {false, true}) {
    auto offline = run(SystemMetric::network, {}, {}, {}, ConnectionState::offline(hasLink));
    ASSERT_EQ(offline.size(), 1u);
    EXPECT_EQ(offline[0].severity, Severity::critical);
    EXPECT_EQ(offline[0].title, "You're offline");
    EXPECT_EQ(offline[0].detail,
              "Check Wi-Fi or the cable; if the network is connected, the router or provider may be down.");
  }
  EXPECT_TRUE(run(SystemMetric::network, {}, {}, {}, ConnectionState::online()).empty());
  EXPECT_TRUE(run(SystemMetric::network, {}, {}, {}, std::nullopt).empty());
  // 1e300 is finite but fits no integer type, so it needs the same dash as the value that is not a
  // number.
  auto wild = run(SystemMetric::network, {}, {}, {}, ConnectionState::degraded(1e300, std::nan("")));
  EXPECT_EQ(wild[0].detail,
            "Latency \u2013 ms, jitter \u2013 ms. Moving closer to the router or using a cable usually helps.");
}

// The comparisons fix the order that sorting by severity relies on. Raw values outside the known
// ones give nothing instead of an invalid severity. Equal findings must have equal hashes, and a
// change in the detail text alone makes two findings differ.
TEST(InsightModel, SeverityOrderAndRawValues) {
  EXPECT_LT(Severity::info, Severity::warning);
  EXPECT_LT(Severity::warning, Severity::critical);
  EXPECT_EQ(Insight::severityFromRaw(2), Severity::critical);
  EXPECT_FALSE(Insight::severityFromRaw(3));
  Insight a{"thermal", SystemMetric::temperature, Severity::warning, "t", "d"};
  Insight b = a;
  EXPECT_EQ(std::hash<Insight>{}(a), std::hash<Insight>{}(b));
  b.detail = "other";
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vesk
