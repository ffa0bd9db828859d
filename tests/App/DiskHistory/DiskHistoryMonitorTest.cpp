/*
 * Drives a DiskHistoryMonitor through simulated time, with a real worker, store and folder walk
 * working on a temporary folder. Volume readings, machine load, screen sleep and notifications are
 * answered from fields of the fixture, which a test changes between steps. A test sets its stored
 * switches first, then calls build(), seeds an archive if it needs one, and calls start() and
 * settle(). From there advance() moves the manual clock to the next wait, and the test compares
 * the monitor's state with the file on disk.
 */
#include "App/DiskHistory/DiskHistoryMonitor.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "App/DiskHistory/DiskGrowthSettings.h"
#include "Core/DiskHistory/DiskHistoryCoding.h"
#include "Platform/Dates.h"
#include "Platform/Defaults.h"
#include "tests/support/FakeScreenWatcher.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kGiB = 1'073'741'824ULL;
constexpr std::uint64_t kTotal = 1'000 * kGiB;

// Records the monitor's questions and answers them as the test says.
struct FakeNotifier {
  // Answers the first question, whether an alert could be shown at all; `accepts` answers the
  // second, whether this alert was shown.
  bool canDeliver = true;
  bool accepts = true;
  int asked = 0;
  std::vector<DiskHistoryComparison> delivered;
  // Runs right after the first answer is given, so a test can change a switch between the question
  // and the announcement.
  std::function<void()> afterAnswering;

  // The closures capture `this` and read the fields at call time, so a field set after build()
  // still counts. The notifier must stay at its address for as long as the monitor lives.
  DiskHistoryNotifications notifications() {
    return {[this](DiskHistoryNotifications::Answer answer) {
              ++asked;
              answer(canDeliver);
              if (afterAnswering) afterAnswering();
            },
            [this](const DiskHistoryComparison& loss, DiskHistoryNotifications::Answer answer) {
              delivered.push_back(loss);
              answer(accepts);
            }};
  }
};

// The memory level keeps its default, which the tests rely on as not busy.
MachineConditions calm() {
  MachineConditions raw;
  raw.loadValues = 1;
  raw.oneMinuteLoad = 0.1;
  raw.activeProcessors = 4;
  return raw;
}

struct DiskHistoryMonitorTest : ::testing::Test {
  test::FakeTree tree;
  // Shared with the scheduler and with the worker's closures, so wait times, sample dates and walk
  // durations follow one clock.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  ManualScheduler scheduler{clock};
  Defaults defaults{tree.root() / "defaults.json"};
  fs::path archive = tree.root() / "data" / "Vesk" / "disk-history.json";
  // Atomic, like the read counter, so that the volume reader may run on another thread than the
  // test.
  std::atomic<std::uint64_t> available{500 * kGiB};
  std::atomic<int> volumeReads{0};
  std::optional<double> processorUse = 0.05;
  // Guards `machine`: readMachine copies it under this lock, and a test takes the lock before
  // changing it.
  std::mutex machineLock;
  MachineConditions machine = calm();
  bool displayAwake = true;
  // Both watchers are filled in by build() and are null before it.
  test::FakeScreenWatcher* systemSleep = nullptr;
  test::FakeScreenWatcher* displaySleep = nullptr;
  FakeNotifier notifier;
  std::unique_ptr<DiskGrowthSettings> switches;
  std::unique_ptr<DiskHistoryMonitor> monitor;

  DiskHistoryMonitorTest() {
    test::qtApp();
    fs::create_directories(tree.root() / "logs");
    test::writeText(tree.root() / "logs" / "app.log", "started");
  }
  // The monitor goes before everything else, since its dependencies point to the switches, the
  // scheduler and the fixture itself.
  ~DiskHistoryMonitorTest() override { monitor.reset(); }

  void build() {
    struct stat volumeFolder {};
    EXPECT_EQ(::stat(tree.root().c_str(), &volumeFolder), 0);
    // The readings carry the real device number of the temporary folder, so the volume they
    // describe is the one that holds the walked "logs" folder.
    const std::uint64_t device = volumeFolder.st_dev;
    DiskHistoryWorker::Dependencies work;
    work.store = std::make_shared<DiskHistoryStore>(archive);
    work.volumeURL = tree.root();
    work.locations = {{"logs", "Logs", tree.root() / "logs", tree.root()}};
    // Copies the shared pointer, so this closure keeps the clock alive without reaching into the
    // fixture.
    work.clock = [clock = clock] { return clock->continuous(); };
    work.volumeReader = [this, device](const fs::path&, double now) -> std::optional<DiskHistoryVolumeReading> {
      ++volumeReads;
      return DiskHistoryVolumeReading{{now, "VOL", kTotal, available.load()}, device};
    };
    work.startWalk = [clock = clock](const StorageOverviewLocation& location, const std::string& volumeID,
                                     std::uint64_t onDevice, double startedAt) {
      return DiskHistoryFolderWalk::start(location, volumeID, onDevice, startedAt, [clock] { return clock->continuous(); });
    };
    DiskHistoryMonitor::Dependencies deps;
    switches = std::make_unique<DiskGrowthSettings>(defaults);
    deps.switches = switches.get();
    // Must come before the next line, which moves `work` and its locations into the worker.
    deps.locations = work.locations;
    deps.worker = std::make_shared<DiskHistoryWorker>(std::move(work));
    deps.notifications = notifier.notifications();
    deps.processorUse = [this] { return processorUse; };
    deps.powerSaver = [] { return false; };
    deps.readMachine = [this] {
      std::lock_guard lock(machineLock);
      return machine;
    };
    deps.displayAwakeReader = [this] { return displayAwake; };
    test::installSleepWatchers(deps, systemSleep, displaySleep);
    deps.scheduler = &scheduler;
    monitor = std::make_unique<DiskHistoryMonitor>(std::move(deps));
  }

  // The manual clock's time on the scale that the samples and alert dates use.
  double date() const { return Dates::secondsSince2001(clock->now()); }
  // Waits until the schedule has finished what it started and is waiting again.
  void settle() { ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() > 0; })); }
  void advance(Scheduler::Duration by) {
    scheduler.advance(by);
    settle();
  }
  // Runs `count` ticks of the 30-second schedule, each to its end.
  void ticks(int count) {
    for (int i = 0; i < count; ++i) advance(30s);
  }
  std::optional<Scheduler::Duration> nextWait() const { return scheduler.nextDelay(); }
  // Decodes the file directly, past the store and the monitor's memory, so it shows what was
  // really written.
  DiskHistoryState onDisk() const { return DiskHistoryCoding::decode(test::readText(archive)); }
  // A reading 900 s before `at` with 30 GiB more free space than the reader now reports.
  void seedLoss(double at) {
    DiskHistoryState before;
    before.volumeSamples = {{at - 900, "VOL", kTotal, available.load() + 30 * kGiB}};
    DiskHistoryStore(archive).save(before, DiskHistoryStoreExpectation::absent());
  }
};

TEST_F(DiskHistoryMonitorTest, SwitchesReadAsOnUnlessStoredAsBooleans) {
  struct Case {
    const char* name;
    std::optional<nlohmann::json> stored;
    bool value;
  } cases[] = {
      {"absent", std::nullopt, true}, {"false", false, false}, {"true", true, true}, {"a number", 0, true}, {"text", "no", true},
  };
  for (const auto& c : cases) {
    defaults.remove(DiskGrowthSettings::kEnabledKey);
    defaults.remove(DiskGrowthSettings::kAlertsKey);
    if (c.stored) {
      defaults.set(DiskGrowthSettings::kEnabledKey, *c.stored);
      defaults.set(DiskGrowthSettings::kAlertsKey, *c.stored);
    }
    build();
    EXPECT_EQ(monitor->isEnabled(), c.value) << c.name;
    EXPECT_EQ(monitor->alertsEnabled(), c.value) << c.name;
    EXPECT_EQ(defaults.value(DiskGrowthSettings::kEnabledKey), c.stored) << c.name << ": reading writes nothing";
  }
  // The last case left the text "no" under both keys, which reads as on. Setting true therefore
  // changes nothing in effect, yet must replace the text with a boolean.
  monitor->setAlertsEnabled(true);
  EXPECT_EQ(defaults.boolValue(DiskGrowthSettings::kAlertsKey), true) << "an unchanged value is written too";
  monitor->setEnabled(false);
  EXPECT_EQ(defaults.boolValue(DiskGrowthSettings::kEnabledKey), false);
}

TEST_F(DiskHistoryMonitorTest, RecordsAMinuteAfterTheStartAndThenEveryHalfMinute) {
  build();
  monitor->start();
  settle();
  EXPECT_TRUE(monitor->isLoaded());
  EXPECT_EQ(nextWait(), 60s);
  EXPECT_EQ(scheduler.requests().back().tolerance, 10s);
  // Up to here the archive has been loaded, but the volume has not been read.
  EXPECT_EQ(volumeReads, 0);
  advance(60s);
  EXPECT_EQ(volumeReads, 1);
  EXPECT_EQ(monitor->capacityStatus(), DiskHistoryCapacityStatus::ready);
  EXPECT_EQ(monitor->state().volumeSamples.size(), 1u);
  EXPECT_EQ(nextWait(), 30s);
  EXPECT_EQ(scheduler.requests().back().tolerance, 5s);
  // The first tick also measured the one folder; a small one ends in one slice.
  ASSERT_EQ(monitor->state().folderSamples.size(), 1u);
  EXPECT_EQ(monitor->state().folderSamples[0].status, DiskHistoryMeasurementStatus::complete);
  EXPECT_EQ(onDisk(), monitor->state());

  monitor->start();  // a second start changes nothing
  EXPECT_EQ(nextWait(), 30s);
  EXPECT_EQ(systemSleep->starts, 1);
}

TEST_F(DiskHistoryMonitorTest, WithRecordingOffTheArchiveIsOnlyReadOnceADay) {
  defaults.set(DiskGrowthSettings::kEnabledKey, false);
  build();
  monitor->start();
  settle();
  EXPECT_EQ(nextWait(), 86'400s);
  advance(86'400s);
  EXPECT_EQ(volumeReads, 0);
  EXPECT_EQ(nextWait(), 86'400s);

  monitor->setEnabled(true);  // restarts: a read, then the first tick a minute later
  settle();
  EXPECT_EQ(nextWait(), 60s);
  monitor->setEnabled(true);  // the same value restarts too
  settle();
  EXPECT_EQ(nextWait(), 60s);
  advance(60s);
  EXPECT_EQ(volumeReads, 1);

  // Switched off from the settings' side, the schedule goes back to one read a day.
  switches->setEnabled(false);
  settle();
  EXPECT_FALSE(monitor->isEnabled());
  EXPECT_EQ(nextWait(), 86'400s);
}

TEST_F(DiskHistoryMonitorTest, NothingIsScheduledWhileTheMachineOrTheScreensSleep) {
  displayAwake = false;
  build();
  monitor->start();
  // settle() would wait in vain here, because no request is expected while the screens are asleep.
  test::processEvents();
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  displaySleep->didWake();
  settle();
  EXPECT_EQ(nextWait(), 60s) << "the first tick comes a minute after the wake";
  advance(60s);
  EXPECT_EQ(volumeReads, 1);

  systemSleep->didSleep();
  test::processEvents();
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  // Goes to the scheduler directly, since the fixture's advance() would then wait for a request
  // that must not come.
  scheduler.advance(3'600s);
  EXPECT_EQ(volumeReads, 1);
  systemSleep->didWake();
  settle();
  EXPECT_EQ(nextWait(), 60s);

  monitor->stop();
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  EXPECT_FALSE(systemSleep->didSleep) << "the observers are removed";
  // The wake above arrived through the watcher and left this field false. A new start asks the
  // reader again, so it has to say awake now.
  displayAwake = true;
  monitor->start();
  EXPECT_EQ(systemSleep->starts, 2) << "and registered anew";
  settle();
}

TEST_F(DiskHistoryMonitorTest, ABusyMachineHoldsFolderMeasurementBack) {
  build();
  monitor->start();
  settle();
  // The machine values are still calm, so the processor use of 0.35 alone holds the folders back.
  processorUse = 0.35;
  advance(60s);
  EXPECT_TRUE(monitor->foldersPaused());
  EXPECT_EQ(monitor->state().volumeSamples.size(), 1u) << "the volume is still read";
  EXPECT_TRUE(monitor->state().folderSamples.empty());

  processorUse.reset();
  {
    std::lock_guard lock(machineLock);
    machine.memoryLevel = 0;  // unreadable pressure counts as busy
  }
  advance(30s);
  EXPECT_TRUE(monitor->foldersPaused());
  EXPECT_TRUE(monitor->state().folderSamples.empty());

  {
    std::lock_guard lock(machineLock);
    // The processor use stays empty, so measurement resumes on the machine values alone.
    machine = calm();
  }
  advance(30s);
  EXPECT_FALSE(monitor->foldersPaused());
  EXPECT_EQ(monitor->state().folderSamples.size(), 1u);
}

TEST_F(DiskHistoryMonitorTest, ARapidLossIsAnnouncedOnceAndStoredFirst) {
  build();
  // The first tick comes 60 s after the start, so the seeded sample is exactly 900 s old when the
  // volume is first read.
  seedLoss(date() + 60);
  monitor->start();
  settle();
  advance(60s);
  ASSERT_EQ(notifier.delivered.size(), 1u);
  // A loss counts as a positive change: 530 GiB free before, 500 GiB now, gives 30 GiB.
  EXPECT_EQ(notifier.delivered[0].changeBytes, static_cast<std::int64_t>(30 * kGiB));
  EXPECT_EQ(onDisk().lastAlertDate, date());
  EXPECT_EQ(monitor->state().lastAlertDate, date());

  available = available.load() - 20 * kGiB;
  const int reads = volumeReads;
  // Ten ticks of 30 s make 300 s, after which one new volume reading is due; it finds 480 GiB
  // free.
  ticks(10);
  EXPECT_EQ(volumeReads, reads + 1);
  EXPECT_EQ(notifier.delivered.size(), 1u) << "no second alert within a day";
}

TEST_F(DiskHistoryMonitorTest, AnAlertThatCannotBeShownIsHandedBack) {
  build();
  seedLoss(date() + 60);
  notifier.accepts = false;
  monitor->start();
  settle();
  advance(60s);
  ASSERT_EQ(notifier.delivered.size(), 1u);
  EXPECT_EQ(onDisk().lastAlertDate, std::nullopt) << "the reservation was released";

  notifier.accepts = true;
  // Nine ticks reach only 270 s after the last volume reading, so no new sample exists although
  // the notifier would now accept.
  ticks(9);
  EXPECT_EQ(notifier.delivered.size(), 1u) << "a tick without a new volume sample never alerts";
  available = available.load() - kGiB;
  // The tenth tick completes the 300 s, and the new sample brings the alert that was handed back
  // before.
  ticks(1);
  EXPECT_EQ(notifier.delivered.size(), 2u);
  EXPECT_TRUE(onDisk().lastAlertDate);
}

TEST_F(DiskHistoryMonitorTest, NoReservationWhenNothingCanBeShownOrAlertsAreOff) {
  struct Case {
    const char* name;
    bool canDeliver;
    bool alertsOn;
    bool switchOffAfterAsking;
    int asked;
  } cases[] = {
      {"no notification service", false, true, false, 1},
      {"alerts switched off", true, false, false, 0},
      {"alerts switched off while the reservation is made", true, true, true, 1},
  };
  for (const auto& c : cases) {
    test::FakeTree scratch;
    // Each case needs an archive of its own, because seedLoss() saves only where none exists.
    archive = scratch.root() / "Vesk" / "disk-history.json";
    notifier = FakeNotifier{};
    notifier.canDeliver = c.canDeliver;
    defaults.set(DiskGrowthSettings::kAlertsKey, c.alertsOn);
    build();
    // Set after build() because it needs the new monitor. The service has already said yes when
    // the switch goes off, so the monitor must look at the switch again before it announces
    // anything.
    if (c.switchOffAfterAsking) notifier.afterAnswering = [this] { monitor->setAlertsEnabled(false); };
    seedLoss(date() + 60);
    monitor->start();
    settle();
    advance(60s);
    EXPECT_EQ(notifier.asked, c.asked) << c.name;
    EXPECT_TRUE(notifier.delivered.empty()) << c.name;
    EXPECT_EQ(onDisk().lastAlertDate, std::nullopt) << c.name;
    // Ends this case's monitor before its scratch folder goes and before the notifier is replaced
    // for the next case.
    monitor.reset();
  }
}

TEST_F(DiskHistoryMonitorTest, StoppingEndsAWalkInProgressAndDropsLateResults) {
  // With app.log this makes 1,501 files, too many for one slice, so the walk is still under way
  // after the first tick.
  for (int i = 0; i < 1'500; ++i) test::writeText(tree.root() / "logs" / ("f" + std::to_string(i)), "");
  build();
  monitor->start();
  settle();
  advance(60s);
  EXPECT_EQ(monitor->measuringLocationID(), "logs");
  monitor->stop();
  EXPECT_EQ(monitor->measuringLocationID(), std::nullopt);
  // The walk's result is written after stop() has returned, so the test waits for it on disk.
  ASSERT_TRUE(test::waitUntil([&] { return fs::exists(archive) && onDisk().folderSamples.size() == 1; }));
  EXPECT_EQ(onDisk().folderSamples[0].status, DiskHistoryMeasurementStatus::partial);
  // Lets late results reach the stopped monitor, which must neither show a location again nor
  // schedule anything.
  test::processEvents();
  EXPECT_EQ(monitor->measuringLocationID(), std::nullopt);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

}  // namespace
}  // namespace vesk
