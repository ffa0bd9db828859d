/*
 * Drives a storage measurement controller through whole sessions while the test decides the time,
 * the machine's readings, the sleep events and the worker's answers. Worker calls run on a thread
 * other than the test's, so the scripted worker guards its state with a mutex, and a test waits
 * for a reply before it checks counts. Time moves only when a test advances the manual scheduler,
 * which makes the delays between slices exact. Each answer carries totals derived from the number
 * of calls so far, so the entries the controller shows tell which reply it applied last. The
 * fixture builds a controller for each test, and a test can build another around a worker it has
 * scripted beforehand.
 */
#include "App/Storage/StorageMeasurementController.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "Platform/ProcessRunner.h"
#include "tests/support/FakeScreenWatcher.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;
using R = StorageMeasurementReason;
using Pause = StorageMeasurementPause;

// A worker that records its calls and answers with what the test queued; a call can be held
// at a gate so the test acts while the worker is busy.
class ScriptedWorker final : public StorageMeasurementWorker {
 public:
  // One recorded call, added before the gate is passed, so a listed call may still be waiting for
  // its answer.
  struct Call {
    std::string kind;  // "begin" or "step"
    std::string session;
    // begin() receives no pace, so its calls keep this default; only the pace of a "step" call
    // says anything.
    StorageMeasurementPace pace = StorageMeasurementPace::normal;
  };
  enum class Answer { progress, row, fail };

  // The base class gets a clock that stands at one instant; the overrides below answer from the
  // script and never reach the base class's own walk.
  ScriptedWorker() : StorageMeasurementWorker([] { return Clock::Instant{}; }, {}) {}

  StorageMeasurementUpdate begin(const std::string& session, const StorageOverviewLocation& location, Clock::Date,
                                 std::stop_token) override {
    return answer({"begin", session}, location.id);
  }
  StorageMeasurementUpdate step(const std::string& session, StorageMeasurementPace pace, Clock::Date,
                                std::stop_token) override {
    return answer({"step", session, pace}, "folder");
  }
  // Only records the session. A call held at the gate stays there until release(), even when its
  // session has been cancelled.
  void cancel(const std::string& session) override {
    std::lock_guard lock(mutex_);
    cancelled_.push_back(session);
  }

  // Each queued status ends one measurement: the next answer takes it and carries a finished row.
  // Queued before the start, it makes the reply to begin() itself the last one.
  void queueRow(StorageOverviewStatus status) {
    std::lock_guard lock(mutex_);
    rows_.push_back(status);
  }
  // Applies to one answer only. A row queued at the same time stays in the queue, because the
  // failure is thrown before the rows are looked at.
  void failNext() {
    std::lock_guard lock(mutex_);
    fail_ = true;
  }
  // Stops calls at the gate from now on; they are still recorded, so a test can wait for a call to
  // arrive and then act while it is unanswered.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    gate_.notify_all();
  }
  // Returns a copy taken under the lock, since the worker's thread may add a call while the test
  // reads.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  // Answers both begin() and step(): record the call, wait at the gate, then fail, finish with a
  // queued row, or report progress.
  StorageMeasurementUpdate answer(Call call, const std::string& locationID) {
    std::unique_lock lock(mutex_);
    calls_.push_back(call);
    // Waiting gives up the mutex, so the test can still read the calls and open the gate while a
    // call is held here.
    gate_.wait(lock, [this] { return !held_; });
    // Reading the flag also clears it, so the call after a failure answers normally again.
    if (std::exchange(fail_, false)) throw std::runtime_error("walk failed");
    // The totals grow with the number of recorded calls: the first answer reports 4096 bytes and
    // 10 entries, the second 8192 and 20. They are worked out after the gate, so a call recorded
    // during the wait counts too.
    StorageMeasurementUpdate update{call.session, locationID, 4096 * calls_.size(),
                                    static_cast<int64_t>(10 * calls_.size()), std::nullopt, std::nullopt};
    if (!rows_.empty()) {
      update.result = StorageOverviewRow{locationID, "Folder", "/f", update.allocatedBytes, update.scannedEntries,
                                         rows_.front(), {}};
      // A fixed date that no clock in the test produces, so a test can tell that the caller
      // receives the worker's date.
      update.finishedAt = Clock::Date{std::chrono::seconds(42)};
      rows_.pop_front();
    }
    return update;
  }

  mutable std::mutex mutex_;
  std::condition_variable gate_;
  std::vector<Call> calls_;
  std::vector<std::string> cancelled_;
  std::deque<StorageOverviewStatus> rows_;
  bool fail_ = false;
  bool held_ = false;
};

const StorageOverviewLocation kFolder{"downloads", "Downloads", "/home/u/Downloads", std::nullopt};

// Holds what the controller depends on and what it delivers. The controller is declared after the
// scheduler and the readings it points to, so it is destroyed before them.
class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest() {
    test::qtApp();
    build(std::make_shared<ScriptedWorker>());
  }

  // Replaces the worker and the controller together. The old controller goes first, and the
  // scheduler and the collected results carry over.
  void build(std::shared_ptr<ScriptedWorker> scripted) {
    controller.reset();
    worker = std::move(scripted);
    StorageMeasurementController::Dependencies deps;
    deps.worker = worker;
    // Read through the fixture at each call, so a test changes the machine's state by assigning to
    // the field, even in the middle of a session.
    deps.conditions = [this] { return conditions; };
    deps.displayAwakeReader = [this] { return displayAwake; };
    // Points both watcher fields at the new controller's watchers; a pointer copied before build()
    // must not be used after it.
    test::installSleepWatchers(deps, systemSleep, displaySleep);
    deps.scheduler = &scheduler;
    controller = std::make_unique<StorageMeasurementController>(std::move(deps));
  }

  void start() {
    controller->start(kFolder, [this](const StorageOverviewRow& row, Clock::Date date) {
      results.push_back(row);
      resultDates.push_back(date);
    });
  }
  // Waits until the answer to the worker's `calls`-th call has been applied.
  bool waitForReply(size_t calls) {
    // The number of calls rises when a call begins, so it can't show that the reply has arrived.
    // The entries do: for call 2 they must read 20. A measurement that has ended passes without
    // that match, because it applies no more replies.
    return test::waitUntil([&] {
      return worker->calls().size() >= calls && (scheduler.nextDelay().has_value() || !controller->isMeasuring()) &&
             (controller->scannedEntries() == static_cast<int64_t>(10 * calls) || !controller->isMeasuring());
    });
  }

  ManualScheduler scheduler;
  std::shared_ptr<ScriptedWorker> worker;
  // The baseline neither slows nor holds a measurement; each test worsens only the readings it is
  // about.
  StorageMeasurementConditions conditions{StorageMeasurementConditions::Memory::normal,
                                          StorageMeasurementConditions::Thermal::nominal, 0.1, false};
  bool displayAwake = true;
  test::FakeScreenWatcher* systemSleep = nullptr;
  test::FakeScreenWatcher* displaySleep = nullptr;
  std::unique_ptr<StorageMeasurementController> controller;
  std::vector<StorageOverviewRow> results;
  std::vector<Clock::Date> resultDates;
};

TEST_F(ControllerTest, BeginsAtOnceThenStepsAQuarterSecondAfterEachReply) {
  start();
  EXPECT_TRUE(controller->isMeasuring());
  EXPECT_EQ(controller->locationTitle(), "Downloads");
  ASSERT_TRUE(waitForReply(1));
  EXPECT_EQ(worker->calls()[0].kind, "begin");
  EXPECT_EQ(controller->allocatedBytes(), 4096u);
  // The next attempt is timed from the end of the worker call.
  EXPECT_EQ(scheduler.nextDelay(), 250ms);
  scheduler.advance(249ms);
  // One millisecond short of the quarter second nothing more may run; the next millisecond
  // completes it.
  EXPECT_EQ(worker->calls().size(), 1u);
  scheduler.advance(1ms);
  ASSERT_TRUE(waitForReply(2));
  EXPECT_EQ(worker->calls()[1].kind, "step");
  EXPECT_EQ(worker->calls()[1].pace, StorageMeasurementPace::normal);
  EXPECT_EQ(controller->scannedEntries(), 20);
}

TEST_F(ControllerTest, LowPowerSlowsEverySliceToOneASecond) {
  conditions.lowPower = true;
  start();
  ASSERT_TRUE(waitForReply(1));
  EXPECT_EQ(controller->slowReasons(), (StorageMeasurementReasons{R::lowPower}));
  // Low power alone slows the measurement without pausing it: slices go on, at the slow pace and
  // four times as far apart.
  EXPECT_EQ(controller->pauseReason(), std::nullopt);
  EXPECT_EQ(scheduler.nextDelay(), 1s);
  scheduler.advance(1s);
  ASSERT_TRUE(waitForReply(2));
  EXPECT_EQ(worker->calls()[1].pace, StorageMeasurementPace::slow);
}

TEST_F(ControllerTest, AHoldReadsAgainEverySecondAndRunsNoSlice) {
  conditions.memory = StorageMeasurementConditions::Memory::critical;
  conditions.lowPower = true;
  start();
  EXPECT_EQ(controller->pauseReason(), Pause::resources({R::memoryCritical}));
  // While a hold is in force the slow reasons stay empty, although low power is on as well; they
  // appear once the hold is lifted.
  EXPECT_TRUE(controller->slowReasons().empty());
  scheduler.advance(3s);
  ASSERT_TRUE(test::waitForTasksHolding(worker, 2));  // a slice queued by mistake has run
  EXPECT_TRUE(worker->calls().empty());
  EXPECT_EQ(scheduler.nextDelay(), 1s);
  // The first reading without a hold clears the pause before the slice runs.
  conditions.memory = StorageMeasurementConditions::Memory::normal;
  scheduler.advance(1s);
  EXPECT_EQ(controller->pauseReason(), std::nullopt);
  EXPECT_EQ(controller->slowReasons(), (StorageMeasurementReasons{R::lowPower}));
  ASSERT_TRUE(waitForReply(1));
  EXPECT_EQ(worker->calls()[0].kind, "begin");
}

TEST_F(ControllerTest, SleepAndTheWindowPauseAndResumeAtTheNextAttempt) {
  start();
  ASSERT_TRUE(waitForReply(1));
  displaySleep->didSleep();
  EXPECT_EQ(controller->pauseReason(), Pause::asleep());
  // Going to sleep takes the next slice off the scheduler, so no timer wakes the worker during the
  // pause.
  EXPECT_EQ(scheduler.pendingCount(), 1u);  // only the age limit waits
  controller->setWindowAvailable(false);
  EXPECT_EQ(controller->pauseReason(), Pause::hidden());
  // The machine sleeping while the window is minimized still shows the window's reason.
  systemSleep->didSleep();
  EXPECT_EQ(controller->pauseReason(), Pause::hidden());
  controller->setWindowAvailable(true);
  EXPECT_EQ(controller->pauseReason(), Pause::asleep());
  // Both sources reported sleep, so both have to wake before the reason is expected to clear.
  systemSleep->didWake();
  displaySleep->didWake();
  EXPECT_EQ(controller->pauseReason(), std::nullopt);
  scheduler.advance(250ms);
  ASSERT_TRUE(waitForReply(2));
  EXPECT_EQ(worker->calls()[1].kind, "step");
}

TEST_F(ControllerTest, ASliceThatReturnsWhileMinimizedIsDroppedAndCountedByTheNextOne) {
  start();
  ASSERT_TRUE(waitForReply(1));
  worker->hold();
  scheduler.advance(250ms);
  // waitForReply(2) would not do here: the call has begun, but its reply is held at the gate.
  ASSERT_TRUE(test::waitUntil([&] { return worker->calls().size() == 2; }));
  controller->setWindowAvailable(false);
  EXPECT_EQ(controller->pauseReason(), Pause::hidden());
  worker->release();
  // Once the slice's task is gone only the test and the controller hold the worker: the slice
  // has returned, and its answer has been handled while the window is minimized.
  ASSERT_TRUE(test::waitForTasksHolding(worker, 2));
  EXPECT_EQ(controller->scannedEntries(), 10);
  controller->setWindowAvailable(true);
  scheduler.advance(250ms);
  ASSERT_TRUE(waitForReply(3));
  EXPECT_EQ(worker->calls()[2].kind, "step");
  // The dropped reply said 20. The worker's totals are cumulative, so the third reply brings 30
  // and nothing is lost by skipping one.
  EXPECT_EQ(controller->scannedEntries(), 30);
}

TEST_F(ControllerTest, RestoringAfterAHoldShowsTheLastHoldUntilTheNextReading) {
  conditions.thermal = StorageMeasurementConditions::Thermal::serious;
  start();
  controller->setWindowAvailable(false);
  EXPECT_EQ(controller->pauseReason(), Pause::hidden());
  conditions.thermal = StorageMeasurementConditions::Thermal::nominal;
  controller->setWindowAvailable(true);
  // The reading is already nominal, but restoring the window takes no new one; it brings back the
  // reason found at the last attempt.
  EXPECT_EQ(controller->pauseReason(), Pause::resources({R::thermalHigh}));
  // The relaunched loop keeps the session's next attempt, one second after the hold.
  scheduler.advance(999ms);
  EXPECT_EQ(controller->pauseReason(), Pause::resources({R::thermalHigh}));
  scheduler.advance(1ms);
  EXPECT_EQ(controller->pauseReason(), std::nullopt);
  ASSERT_TRUE(waitForReply(1));
}

TEST_F(ControllerTest, EndingsSetTheirOutcomeAndOnlyUsableRowsReachTheCaller) {
  struct Case {
    const char* name;
    std::function<void(ScriptedWorker&)> script;
    const char* outcome;
    bool error;
    bool delivered;
  } cases[] = {
      {"missing folder", [](ScriptedWorker& w) { w.queueRow(StorageOverviewStatus::missing); },
       "Detailed measurement finished. Any remaining limitations are listed by the folder.", false, true},
      {"partial folder", [](ScriptedWorker& w) { w.queueRow(StorageOverviewStatus::partial); },
       "Detailed measurement finished. Any remaining limitations are listed by the folder.", false, true},
      {"unavailable folder", [](ScriptedWorker& w) { w.queueRow(StorageOverviewStatus::unavailable); },
       "Detailed measurement could not finish. The previous estimate is kept.", true, false},
      {"failing worker", [](ScriptedWorker& w) { w.failNext(); },
       "Detailed measurement could not finish. The previous estimate is kept.", true, false},
  };
  for (const auto& c : cases) {
    results.clear();
    auto fresh = std::make_shared<ScriptedWorker>();
    // The script is set before the controller exists, so the very first answer, to begin(),
    // already ends the measurement.
    c.script(*fresh);
    build(fresh);
    start();
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isMeasuring(); })) << c.name;
    EXPECT_EQ(controller->outcome(), c.outcome) << c.name;
    EXPECT_EQ(controller->outcomeIsError(), c.error) << c.name;
    EXPECT_EQ(results.size(), c.delivered ? 1u : 0u) << c.name;
    EXPECT_EQ(controller->pauseReason(), std::nullopt) << c.name;
    // The worker is told to drop the ended walk.
    ASSERT_TRUE(test::waitUntil([&] { return fresh->cancelled().size() == 1; })) << c.name;
  }
  // The dates are not cleared between cases. The last one comes from the partial folder, as the
  // two cases after it deliver nothing.
  EXPECT_EQ(resultDates.back(), Clock::Date{std::chrono::seconds(42)});
}

TEST_F(ControllerTest, StartIsRefusedWhileRunningOrHiddenAndCancelKeepsTheCounts) {
  controller->setWindowAvailable(false);
  start();
  EXPECT_FALSE(controller->isMeasuring());
  controller->setWindowAvailable(true);
  start();
  ASSERT_TRUE(waitForReply(1));
  // A different folder makes a wrongly accepted start visible: the title would change to "Music".
  controller->start(StorageOverviewLocation{"music", "Music", "/m", std::nullopt}, {});
  EXPECT_EQ(controller->locationTitle(), "Downloads");
  controller->cancel();
  EXPECT_FALSE(controller->isMeasuring());
  EXPECT_EQ(controller->outcome(), "Detailed measurement stopped. The previous estimate is kept.");
  EXPECT_FALSE(controller->outcomeIsError());
  EXPECT_EQ(controller->scannedEntries(), 10);
  // Cancelling removes both the next attempt and the age limit, so no timer of the old session can
  // fire into a later one.
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  // Nothing runs, so a second cancel changes nothing.
  controller->cancel();
  EXPECT_EQ(controller->outcome(), "Detailed measurement stopped. The previous estimate is kept.");
  // A new start resets the counts and clears the outcome.
  start();
  EXPECT_EQ(controller->scannedEntries(), 0);
  EXPECT_EQ(controller->outcome(), std::nullopt);
}

TEST_F(ControllerTest, ALateReplyOfACancelledSessionChangesNothing) {
  worker->hold();
  start();
  ASSERT_TRUE(test::waitUntil([&] { return worker->calls().size() == 1; }));
  const std::string first = worker->calls()[0].session;
  controller->cancel();
  start();
  // The gate opens only after the second start, so the first session's answer comes back while
  // another session is running.
  worker->release();
  ASSERT_TRUE(test::waitUntil([&] { return worker->calls().size() == 2; }));
  const auto calls = worker->calls();
  EXPECT_EQ(calls[1].kind, "begin");
  // The sessions need different names, as both measure the same folder and nothing else in a reply
  // tells them apart.
  EXPECT_NE(calls[1].session, first);
  ASSERT_TRUE(waitForReply(2));
  EXPECT_TRUE(controller->isMeasuring());
  EXPECT_EQ(controller->scannedEntries(), 20);
}

TEST_F(ControllerTest, TheSessionEndsSixHoursAfterItsStartEvenWhenAsleep) {
  start();
  ASSERT_TRUE(waitForReply(1));
  systemSleep->didSleep();
  // Six hours are 21600 seconds, so this stops one second short. The sleep pauses the slices but
  // not the age limit.
  scheduler.advance(std::chrono::seconds(21599));
  EXPECT_TRUE(controller->isMeasuring());
  scheduler.advance(1s);
  EXPECT_FALSE(controller->isMeasuring());
  EXPECT_EQ(controller->outcome(), "Detailed measurement reached its time limit. The previous estimate is kept.");
  EXPECT_TRUE(controller->outcomeIsError());
}

}  // namespace
}  // namespace vesk
