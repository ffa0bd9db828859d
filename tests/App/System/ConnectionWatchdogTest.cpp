/*
 * Runs a ConnectionWatchdog on virtual time and checks the notices, states and pending timers that
 * come out. The fixture's probe only stores its callback, so the test plays the network: starting
 * or an elapsed delay puts a callback in `pending`, answer() calls the oldest one, and
 * scheduler.advance() brings on the next round. Link changes come in through the fake link's
 * observers, and notices are read back from a recording notifier. The switches live in a defaults
 * file that all watchdogs of one test share.
 */
#include "App/System/ConnectionWatchdog.h"

#include <gtest/gtest.h>

#include <QPointer>

#include "Platform/Defaults.h"
#include "PlatformUI/Scheduler.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Summary = LatencyMath::Summary;

class FakeLink : public LinkStateSource {
 public:
  bool isOnline() const override { return online; }
  void observeLink(QObject* receiver, std::function<void()> changed) override {
    observers.push_back({receiver, std::move(changed)});
  }
  // Calls the observers even if the value stays the same; the re-check test relies on this when it
  // sets true on a link that is already up.
  void set(bool value) {
    // Stored before the observers run, since they may ask isOnline() during the call.
    online = value;
    for (auto& [receiver, changed] : observers)
      if (receiver) changed();
  }
  bool online = true;
  // The QPointer turns null when its receiver is destroyed, so set() skips the callback of a
  // watchdog that is gone.
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> observers;
};

// A watchdog on virtual time whose probes answer when the test says so.
class ConnectionWatchdogTest : public ::testing::Test {
 protected:
  void SetUp() override { test::qtApp(); }

  // A second call within a test reads the switches the first watchdog stored, as a new start of
  // the program would.
  std::unique_ptr<ConnectionWatchdog> make() {
    ConnectionWatchdog::Dependencies d;
    d.scheduler = &scheduler;
    d.probe = [this](ConnectionWatchdog::ProbeDone done) { pending.push_back(std::move(done)); };
    d.notifier = notifier;
    return std::make_unique<ConnectionWatchdog>(link, defaults, d);
  }
  // Answers the oldest waiting probe.
  void answer(std::optional<Summary> result) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_FALSE(pending.empty()) << "no probe is waiting";
    // Taken out of the queue before it is called: the answer may start another probe at once,
    // which appends to `pending` while the callback still runs.
    auto done = std::move(pending.front());
    pending.erase(pending.begin());
    done(result);
  }

  test::TempHome home;
  // Must stay below `home`: members are initialised in the order of declaration, and this one
  // needs the home's path.
  Defaults defaults{home.root() / "defaults.json"};
  FakeLink link;
  ManualScheduler scheduler;
  std::vector<ConnectionWatchdog::ProbeDone> pending;
  std::shared_ptr<test::RecordingNotifier> notifier = std::make_shared<test::RecordingNotifier>();
  // What the watchdog showed, all under its one identifier.
  std::vector<ConnectionWatchdog::Notice> notices() const {
    std::vector<ConnectionWatchdog::Notice> notices;
    for (const auto& shown : notifier->shown) {
      EXPECT_EQ(shown.identifier, "connection-state");
      notices.push_back({shown.title, shown.body});
    }
    return notices;
  }
};

const Summary kGood{30, 5};
const Summary kSlow{300, 10};

TEST_F(ConnectionWatchdogTest, SwitchesDefaultToOnAndPersistOnEveryAssignment) {
  auto watchdog = make();
  EXPECT_TRUE(watchdog->alertsEnabled());
  EXPECT_TRUE(watchdog->latencyMonitoringEnabled());
  // The switch is on already; setting it to the same value must still write it to the defaults.
  watchdog->setLatencyMonitoringEnabled(true);
  EXPECT_EQ(defaults.boolValue("latencyMonitoringEnabled"), true);
  defaults.set("connectionAlertsEnabled", false);
  EXPECT_FALSE(make()->alertsEnabled());
  // A stored value that is not a boolean counts as missing, so the switch falls back to on.
  defaults.set("connectionAlertsEnabled", "yes");
  EXPECT_TRUE(make()->alertsEnabled());
}

TEST_F(ConnectionWatchdogTest, TwoSlowProbesPostPoorConnectionOnce) {
  auto watchdog = make();
  watchdog->start();
  answer(kSlow);
  EXPECT_TRUE(notices().empty());
  ASSERT_EQ(scheduler.nextDelay(), 60s);
  EXPECT_EQ(scheduler.requests().back().tolerance, 5s);
  scheduler.advance(60s);
  // The notice rounds to whole milliseconds, 320.4 to 320 and 80.5 to 81, while the state checked
  // below keeps the exact figures.
  answer(Summary{320.4, 80.5});
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_EQ(notices()[0], (ConnectionWatchdog::Notice{"Poor connection", "Latency 320 ms, jitter 81 ms."}));
  EXPECT_EQ(watchdog->state(), ConnectionState::degraded(320.4, 80.5));
  // Degraded is re-checked every 20 s; a third slow probe posts nothing more.
  ASSERT_EQ(scheduler.nextDelay(), 20s);
  scheduler.advance(20s);
  answer(kSlow);
  EXPECT_EQ(notices().size(), 1u);
}

TEST_F(ConnectionWatchdogTest, LinkWithoutInternetGoesOfflineAfterTwoFailedProbesAndOneGoodRestores) {
  auto watchdog = make();
  watchdog->start();
  // An empty result is a failed probe. The link stays up throughout, which is why the body speaks
  // of a network without internet.
  answer(std::nullopt);
  EXPECT_TRUE(notices().empty());
  scheduler.advance(60s);
  answer(std::nullopt);
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_EQ(notices()[0].title, "You're offline");
  EXPECT_EQ(notices()[0].body, "Connected to the network, but the internet isn't reachable.");
  // Offline is re-checked after 20 s, like degraded; the good answer then brings the delay back to
  // 60 s.
  scheduler.advance(20s);
  answer(kGood);
  ASSERT_EQ(notices().size(), 2u);
  EXPECT_EQ(notices()[1], (ConnectionWatchdog::Notice{"Connection restored", "The internet connection works normally again."}));
  EXPECT_EQ(scheduler.nextDelay(), 60s);
}

TEST_F(ConnectionWatchdogTest, LosingTheLinkIsReportedAtOnceWithoutAProbe) {
  auto watchdog = make();
  watchdog->start();
  answer(kGood);
  link.set(false);
  // The first probe has been answered, so an empty queue shows that the lost link started no new
  // one.
  EXPECT_TRUE(pending.empty());
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_EQ(notices()[0].body, "This computer has no network connection.");
  EXPECT_EQ(watchdog->state(), ConnectionState::offline(false));
}

TEST_F(ConnectionWatchdogTest, ALinkChangeDuringAProbeBecomesOneRecheck) {
  auto watchdog = make();
  watchdog->start();
  link.set(true);
  link.set(true);
  EXPECT_EQ(pending.size(), 1u);
  answer(kSlow);
  // The re-check runs right after, before the loop sleeps.
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  // The second slow answer in a row posts the notice although no virtual time has passed; only
  // then is the next timer set.
  answer(kSlow);
  EXPECT_EQ(notices().size(), 1u);
  EXPECT_EQ(scheduler.pendingCount(), 1u);
}

TEST_F(ConnectionWatchdogTest, WithoutLatencyMonitoringTheLinkAloneDecides) {
  defaults.set("latencyMonitoringEnabled", false);
  auto watchdog = make();
  watchdog->start();
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  link.set(false);
  link.set(true);
  ASSERT_EQ(notices().size(), 2u);
  EXPECT_EQ(notices()[0].title, "You're offline");
  EXPECT_EQ(notices()[1].title, "Connection restored");
  EXPECT_TRUE(pending.empty());
}

TEST_F(ConnectionWatchdogTest, TurningAlertsOffStopsAndResetsToOnlineQuietly) {
  auto watchdog = make();
  int stateChanges = 0;
  QObject::connect(watchdog.get(), &ConnectionWatchdog::stateChanged, [&] { ++stateChanges; });
  watchdog->start();
  answer(kSlow);
  scheduler.advance(60s);
  answer(kSlow);
  ASSERT_TRUE(watchdog->state().isDegraded());
  watchdog->setAlertsEnabled(false);
  EXPECT_EQ(defaults.boolValue("connectionAlertsEnabled"), false);
  EXPECT_FALSE(watchdog->isRunning());
  EXPECT_EQ(watchdog->state(), ConnectionState::online());
  // One change to degraded on the second slow probe and one back to online; the first slow probe
  // changes nothing.
  EXPECT_EQ(stateChanges, 2);
  // The one notice is the earlier "Poor connection"; the reset posts no "Connection restored".
  EXPECT_EQ(notices().size(), 1u);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  link.set(false);  // stopped: link changes evaluate nothing
  EXPECT_EQ(notices().size(), 1u);
}

TEST_F(ConnectionWatchdogTest, AProbeFromBeforeARestartIsDropped) {
  auto watchdog = make();
  watchdog->start();
  watchdog->setLatencyMonitoringEnabled(true);  // restart: a fresh probe
  ASSERT_EQ(pending.size(), 2u);
  // answer() takes the oldest first, so this reaches the run that was replaced. If it counted, the
  // next failure would be the second and post an offline notice.
  answer(std::nullopt);  // the old one
  answer(std::nullopt);
  EXPECT_TRUE(notices().empty());  // one failure of the new run only
  // A single timer: the dropped answer did not set up a second loop beside the new run's.
  EXPECT_EQ(scheduler.pendingCount(), 1u);
}

TEST(ConnectionWatchdogNotice, Texts) {
  using W = ConnectionWatchdog;
  EXPECT_EQ(W::notice(ConnectionState::online(), ConnectionState::online()), std::nullopt);
  // The new state comes first, the previous one second. 250.5 rounds up to 251 and 0.49 down to 0.
  EXPECT_EQ(W::notice(ConnectionState::degraded(250.5, 0.49), ConnectionState::online())->body, "Latency 251 ms, jitter 0 ms.");
  EXPECT_EQ(W::notice(ConnectionState::offline(false), ConnectionState::online())->title, "You're offline");
}

}  // namespace
}  // namespace vesk
