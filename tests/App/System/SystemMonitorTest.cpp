/*
 * Drives a SystemMonitor by hand, with fakes for sampling, screens, link and hardware and a
 * ManualScheduler for time. A tick sends a SampleRequest to FakeSampling and stays in progress
 * until the test calls complete(), which feeds a reading into the monitor's histories and ready
 * details. Settings go through a Defaults file in a temporary home, so the tests can also check
 * what is written. Most steps depend on the order of ticks, answers and opened details.
 */
#include "App/System/SystemMonitor.h"
#include "App/System/SystemMonitorLink.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "tests/support/FakeLinkWatcher.h"
#include "tests/support/FakeScreenWatcher.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using namespace std::chrono_literals;
using M = SystemMetric;

namespace {

// Holds each request until the test answers it, which lets a test act while a tick is in progress.
// requests keeps the full record, while pending holds only what is unanswered, oldest first.
struct FakeSampling final : SamplingService {
  struct Pending {
    SampleRequest request;
    std::function<void(SystemReading)> done;
  };
  std::deque<Pending> pending;
  std::vector<SampleRequest> requests;
  void sample(SampleRequest request, std::function<void(SystemReading)> done) override {
    requests.push_back(request);
    pending.push_back({request, std::move(done)});
  }
  // Stays unanswered unless a test calls it, so the monitor normally does not know which metrics
  // are missing.
  std::function<void(std::set<SystemMetric>)> answerUnavailable;
  void findUnavailable(std::function<void(std::set<SystemMetric>)> done) override {
    answerUnavailable = std::move(done);
  }
  void complete(SystemReading reading = {}) {
    // A failed ASSERT returns from complete() only; the calling test goes on.
    ASSERT_FALSE(pending.empty());
    auto next = std::move(pending.front());
    // Taken off the queue before done runs, so that a sample() made from within done finds the
    // queue in order.
    pending.pop_front();
    next.done(std::move(reading));
  }
};

struct FakeHardware final : HardwareLoader {
  int loads = 0;
  // Kept so that a test can deliver the hardware details late, or not at all.
  std::function<void(HardwareInfo)> done;
  void load(std::function<void(HardwareInfo)> callback) override {
    ++loads;
    done = std::move(callback);
  }
};

SystemReading cpuReading(double user, double system) {
  SystemReading reading;
  reading.cpu = CPULoad{user, system, {}};
  return reading;
}

struct MonitorTest : ::testing::Test {
  test::TempHome home;
  Defaults defaults{home.root() / "defaults.json"};
  ManualScheduler scheduler;
  // These four point into fakes that the monitor owns. They are valid only while the monitor from
  // the latest make() lives, and each make() redirects them.
  FakeSampling* sampling = nullptr;
  test::FakeScreenWatcher* screens = nullptr;
  test::FakeLinkWatcher* link = nullptr;
  FakeHardware* hardware = nullptr;

  std::unique_ptr<SystemMonitor> make() {
    SystemMonitor::Dependencies services;
    auto s = std::make_unique<FakeSampling>();
    auto sc = std::make_unique<test::FakeScreenWatcher>();
    auto l = std::make_unique<test::FakeLinkWatcher>();
    auto h = std::make_unique<FakeHardware>();
    // The raw pointers must be taken here, before the moves below empty the unique_ptrs.
    sampling = s.get(), screens = sc.get(), link = l.get(), hardware = h.get();
    services.sampler = std::move(s);
    services.screens = std::move(sc);
    services.link = std::move(l);
    services.hardware = std::move(h);
    services.scheduler = &scheduler;
    return std::make_unique<SystemMonitor>(defaults, std::move(services));
  }
};

}  // namespace

TEST_F(MonitorTest, ReadsTheMetricChoiceWithoutWritingIt) {
  EXPECT_EQ(make()->enabledMetrics().size(), 6u);
  EXPECT_EQ(make()->metricOrder(),
            (std::vector<M>{M::cpu, M::gpu, M::memory, M::disk, M::network, M::temperature}));
  // Falling back to the default choice must not store it: the file does not even exist yet.
  EXPECT_FALSE(std::filesystem::exists(defaults.file()));

  // An empty array is a real choice and gives an empty set, unlike a missing or malformed value,
  // which gives all six.
  defaults.set("enabledSystemMetrics", nlohmann::json::array());
  EXPECT_TRUE(make()->enabledMetrics().empty());
  // Unknown names and repeats are dropped, which leaves only cpu.
  defaults.set("enabledSystemMetrics", {"cpu", "bogus", "cpu"});
  EXPECT_EQ(make()->enabledMetrics(), SystemMonitor::MetricSet{M::cpu});
  defaults.set("enabledSystemMetrics", "cpu");  // not an array: all six
  EXPECT_EQ(make()->enabledMetrics().size(), 6u);
  // The repeat is dropped and the unnamed metrics follow in their default order, so the list still
  // holds all six.
  defaults.set("systemMetricOrder", {"network", "network", "cpu"});
  EXPECT_EQ(make()->metricOrder(),
            (std::vector<M>{M::network, M::cpu, M::gpu, M::memory, M::disk, M::temperature}));
}

TEST_F(MonitorTest, LearnsOnceWhichMetricsThisMachineLacksAndKeepsTheChoice) {
  auto monitor = make();
  EXPECT_FALSE(monitor->unavailableMetrics());  // not known until the sampler answers
  int heard = 0;
  QObject context;
  monitor->observe(&context, [&] { ++heard; });
  ASSERT_TRUE(sampling->answerUnavailable);
  sampling->answerUnavailable({M::gpu});
  EXPECT_EQ(monitor->unavailableMetrics(), (std::set<M>{M::gpu}));
  EXPECT_EQ(heard, 1);
  // The missing gpu stays in the choice: what the machine lacks is kept apart from what the user
  // enabled, and nothing is written.
  EXPECT_EQ(monitor->enabledMetrics().size(), 6u);
  EXPECT_FALSE(std::filesystem::exists(defaults.file()));
}

TEST_F(MonitorTest, PersistsEveryAssignmentButSignalsOnlyChanges) {
  auto monitor = make();
  int enabledSignals = 0, orderSignals = 0;
  QObject::connect(monitor.get(), &SystemMonitor::enabledMetricsChanged, [&] { ++enabledSignals; });
  QObject::connect(monitor.get(), &SystemMonitor::metricOrderChanged, [&] { ++orderSignals; });

  monitor->setEnabledMetrics({M::network, M::cpu});
  // Written in the metrics' own order, not in the order of the assignment.
  EXPECT_EQ(defaults.value("enabledSystemMetrics"), nlohmann::json({"cpu", "network"}));
  // Removing the stored value shows that an equal assignment writes again, although enabledSignals
  // stays at 1.
  defaults.remove("enabledSystemMetrics");
  monitor->setEnabledMetrics({M::network, M::cpu});
  EXPECT_EQ(defaults.value("enabledSystemMetrics"), nlohmann::json({"cpu", "network"}));
  EXPECT_EQ(enabledSignals, 1);

  // A partial order is completed before it is stored: disk first, then the other five in default
  // order.
  monitor->setMetricOrder({M::disk});
  EXPECT_EQ(defaults.value("systemMetricOrder"),
            nlohmann::json({"disk", "cpu", "gpu", "memory", "network", "temperature"}));
  EXPECT_EQ(orderSignals, 1);
}

TEST_F(MonitorTest, TicksEveryTwoSecondsWithTheBitsOfMenuBarAndOpenDetails) {
  defaults.set("enabledSystemMetrics", {"cpu", "disk"});
  auto monitor = make();
  monitor->start();
  ASSERT_EQ(sampling->requests.size(), 1u);  // the first tick runs at once
  // The enabled disk metric asks for space only; no disk counters are requested for it.
  EXPECT_EQ(sampling->requests[0].bits, SampleRequest::cpu | SampleRequest::diskSpace);
  // Answered before the detail opens, because a tick still in progress would hold back the early
  // sample.
  sampling->complete(cpuReading(0.2, 0.1));
  EXPECT_EQ(monitor->reading(), cpuReading(0.2, 0.1));

  scheduler.advance(1900ms);
  EXPECT_EQ(sampling->requests.size(), 1u);
  monitor->detailDidOpen(M::temperature);  // 1.9 s after the last tick: sample at once
  ASSERT_EQ(sampling->requests.size(), 2u);
  // The open detail adds its bits to those of the enabled metrics instead of replacing them.
  EXPECT_EQ(sampling->requests[1].bits,
            SampleRequest::cpu | SampleRequest::diskSpace | SampleRequest::allTemperatures);
  EXPECT_EQ(scheduler.requests().back().tolerance, 500ms);
}

TEST_F(MonitorTest, NothingEnabledAndNothingOpenSamplesNothing) {
  defaults.set("enabledSystemMetrics", nlohmann::json::array());
  auto monitor = make();
  monitor->start();
  scheduler.advance(10s);
  EXPECT_TRUE(sampling->requests.empty());
  EXPECT_FALSE(monitor->reading());
  EXPECT_TRUE(monitor->history().empty() && monitor->connectivityHistory().empty());
}

TEST_F(MonitorTest, HistoriesKeepTheSixtyNewestValues) {
  auto monitor = make();
  monitor->start();
  // The first pass answers the tick that start() ran at once; each advance then triggers the tick
  // that the next pass answers. With 61 readings, the processor history overflows by one.
  for (int i = 0; i < 61; ++i) {
    SystemReading reading = cpuReading(i / 100.0, 0);
    if (i == 0) {
      // Adds up to 1.2, but this oldest value is the one pushed out, so the history runs from 0.01
      // to 0.60.
      reading.cpu = CPULoad{0.7, 0.5, {}};
      reading.memory = MemoryUsage{};  // total 0
      reading.network = NetworkUsage{100, 50, 1, 2};
      reading.disk = DiskUsage{100, 40, std::nullopt, 7.0};
      reading.temperatures = Temperatures{};
    }
    sampling->complete(reading);
    scheduler.advance(2s);
  }
  const auto& cpu = monitor->history().at(M::cpu);
  ASSERT_EQ(cpu.size(), 60u);
  EXPECT_DOUBLE_EQ(cpu.front(), 0.01);
  EXPECT_DOUBLE_EQ(cpu.back(), 0.60);
  // A total of 0 gives a share of 0 instead of a division by zero. Only the first reading had
  // memory, and later readings without it add nothing, so this one value remains.
  EXPECT_EQ(monitor->history().at(M::memory), std::vector<double>{0.0});
  // Records the 100, neither the 50 nor their sum.
  EXPECT_EQ(monitor->history().at(M::network), std::vector<double>{100});
  // The used share: (100 - 40) / 100 = 0.6.
  EXPECT_DOUBLE_EQ(monitor->history().at(M::disk).at(0), 0.6);
  EXPECT_FALSE(monitor->history().count(M::gpu));
  EXPECT_FALSE(monitor->history().count(M::temperature));  // no processor temperature
  EXPECT_EQ(monitor->rateHistory().at(RateSeries::diskWrite), std::vector<double>{7});
  // The reading had no read rate, so that series is not created at all, not even with a zero.
  EXPECT_FALSE(monitor->rateHistory().count(RateSeries::diskRead));
  EXPECT_EQ(monitor->connectivityHistory().size(), 60u);

  monitor.reset();  // a tick pending on destruction is harmless
  scheduler.advance(2s);
}

TEST_F(MonitorTest, FirstReadingCappedAtOne) {
  auto monitor = make();
  monitor->start();
  sampling->complete(cpuReading(0.7, 0.5));
  // 0.7 + 0.5 = 1.2 is capped at 1.0.
  EXPECT_EQ(monitor->history().at(M::cpu), std::vector<double>{1.0});
}

TEST_F(MonitorTest, EarlyTickOnlyHalfASecondAfterTheLastOne) {
  defaults.set("enabledSystemMetrics", {"memory"});
  auto monitor = make();
  monitor->start();
  sampling->complete();
  scheduler.advance(300ms);
  monitor->detailDidOpen(M::cpu);
  // Only 300 ms have passed since the last tick, which is under the half second an early tick
  // needs.
  EXPECT_EQ(sampling->requests.size(), 1u);
  // 300 + 1700 ms reach the regular 2 s mark.
  scheduler.advance(1700ms);  // the regular tick serves the detail
  ASSERT_EQ(sampling->requests.size(), 2u);
  EXPECT_EQ(sampling->requests[1].bits, SampleRequest::memory | SystemMonitor::detailBits(M::cpu));
  sampling->complete();

  scheduler.advance(600ms);
  monitor->detailDidOpen(M::gpu);
  // 600 ms after the last tick is enough, so this one runs at once.
  ASSERT_EQ(sampling->requests.size(), 3u);
  EXPECT_TRUE(sampling->requests[2].contains(SampleRequest::gpuTemperature));
  // Two details have been opened, but the hardware is read only once.
  EXPECT_EQ(hardware->loads, 1);
}

TEST_F(MonitorTest, ReadyDetailsFollowTheSamplesRequestedWhileOpen) {
  auto monitor = make();
  monitor->start();
  monitor->detailDidOpen(M::cpu);  // a tick is in progress: no early tick
  EXPECT_EQ(sampling->requests.size(), 1u);
  sampling->complete();
  // The answered request was made without the bits of the detail, so its data cannot make the
  // detail ready.
  EXPECT_TRUE(monitor->readyDetails().empty());  // requested before the detail opened

  scheduler.advance(2s);
  sampling->complete();
  EXPECT_EQ(monitor->readyDetails(), SystemMonitor::MetricSet{M::cpu});

  monitor->detailDidClose(M::cpu);
  EXPECT_TRUE(monitor->readyDetails().empty());
  // Starts a tick while no detail is open; the open and close below both fall within it.
  scheduler.advance(2s);
  monitor->detailDidOpen(M::cpu);  // opened and closed before its tick completes
  monitor->detailDidClose(M::cpu);
  sampling->complete();
  EXPECT_TRUE(monitor->readyDetails().empty());
}

TEST_F(MonitorTest, ScreensAsleepStopSamplingButNotTheHardwareRead) {
  auto monitor = make();
  monitor->start();
  sampling->complete();
  screens->didSleep();
  scheduler.advance(10s);
  EXPECT_EQ(sampling->requests.size(), 1u);
  // Opening a detail while the screens sleep asks for the hardware but triggers no early sample.
  monitor->detailDidOpen(M::cpu);
  EXPECT_EQ(sampling->requests.size(), 1u);
  EXPECT_EQ(hardware->loads, 1);
  hardware->done(HardwareInfo{"chip", {}, {}, {}});
  EXPECT_EQ(monitor->hardware().chip, "chip");
  // The hardware is already known, so a second detail does not load it again.
  monitor->detailDidOpen(M::gpu);
  EXPECT_EQ(hardware->loads, 1);

  screens->didWake();
  EXPECT_EQ(sampling->requests.size(), 2u);  // at once after waking
}

TEST_F(MonitorTest, StartTwiceInstallsOneLoopAndLinkStateIsRecorded) {
  auto monitor = make();
  monitor->start();
  monitor->start();
  EXPECT_EQ(screens->starts, 1);
  // A second loop would have sampled at once too and made this 2.
  EXPECT_EQ(sampling->requests.size(), 1u);
  link->changed(false);
  EXPECT_FALSE(monitor->isOnline());
  // The link state goes into the history when a sample completes, not when the link changes.
  sampling->complete();
  EXPECT_EQ(monitor->connectivityHistory(), std::vector<bool>{false});

  monitor->stop();
  scheduler.advance(10s);
  EXPECT_EQ(sampling->requests.size(), 1u);
  // Starting after a stop samples at once, just like the first start.
  monitor->start();
  EXPECT_EQ(sampling->requests.size(), 2u);
}

TEST_F(MonitorTest, LinkChangesReachTheWatchdogsSourceWhileItsReceiverLives) {
  auto monitor = make();
  monitor->start();
  SystemMonitorLink source(*monitor);
  int heard = 0;
  auto receiver = std::make_unique<QObject>();
  source.observeLink(receiver.get(), [&] { ++heard; });
  link->changed(false);
  EXPECT_FALSE(source.isOnline());
  EXPECT_EQ(heard, 1);
  // Destroying the receiver ends its callback, so heard stays at 1, while isOnline() still follows
  // the link.
  receiver.reset();
  link->changed(true);
  EXPECT_TRUE(source.isOnline());
  EXPECT_EQ(heard, 1);
  monitor->stop();
}
