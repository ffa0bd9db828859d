/*
 * Tests how the app controller starts, gates and stops its services, and how usage refreshes,
 * settings, the login item and the cloud session behave under it. A harness wires a real
 * controller, usage service and agent upkeep to a manual scheduler, a fake update source and a
 * refresh that stays open until the test finishes it. Time passes only when a test advances the
 * scheduler, and queued work runs only when the event loop is turned. Work on real threads is
 * awaited by polling. Recorder services write to one log to prove the order of calls, and the
 * cloud tests talk to a scripted HTTP service.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include "App/Agents/AgentUpkeep.h"
#include "App/Agents/CodexSessionsResolver.h"
#include "App/AppController.h"
#include "App/AppDelegate.h"
#include "App/Cloud/CloudAccount.h"
#include "App/Cloud/CloudSession.h"
#include "App/Cloud/TelegramSettings.h"
#include "App/DiskHistory/DiskHistoryMonitor.h"
#include "App/Settings/SettingsSync.h"
#include "App/System/ConnectionWatchdog.h"
#include "App/System/SystemMonitor.h"
#include "App/Updates/UpdateChecker.h"
#include "App/Websites/AccountWebsiteCloud.h"
#include "App/Websites/WebsiteMonitor.h"
#include "Platform/AutostartEntry.h"
#include "App/Providers/UsageRefreshService.h"
#include "App/Providers/UsageRefresher.h"
#include "Core/Sessions/SessionStore.h"
#include "tests/App/Cloud/CloudTestService.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/SecretServiceSession.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/StoredSession.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestEnvironment.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

// An update source the test controls. Assigning value directly sets the decision silently, as if
// it were known before launch, while set() also emits the signal, as for a decision that arrives
// while the app runs.
class FakeUpdates final : public UpdateStatusSource {
 public:
  UpdateDecision::Kind state() const override { return value; }
  void start() override { ++starts; }
  void stop() override { ++stops; }
  void set(UpdateDecision::Kind next) {
    value = next;
    emit stateChanged();
  }
  UpdateDecision::Kind value = UpdateDecision::Kind::upToDate;
  int starts = 0, stops = 0;
};

// The Codex app-server as the main-chat resolver sees it: records each batch and never answers.
class RecordingThreadReader final : public CodexThreadReader {
 public:
  void readThreads(std::vector<nlohmann::json> params, std::stop_token stop, std::function<void(Outcome)>) override {
    batches.push_back(params);
    // A stop token shares its state with its source, so this copy still shows a cancellation
    // requested after the call has returned.
    stops.push_back(stop);
  }
  std::vector<std::vector<nlohmann::json>> batches;
  std::vector<std::stop_token> stops;
};

// The controller and the objects it drives, on temporary files and virtual time. Members are
// destroyed in reverse order, so the controller goes first, then the agent upkeep and the usage
// service, while the scheduler, defaults and home they point to still exist.
struct Harness {
  test::TempHome home;
  Defaults defaults{home.root() / "config/defaults.json"};
  Defaults shared{home.root() / "container/defaults.json"};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  ManualScheduler scheduler{clock};
  // Callbacks of refreshes that have begun but not ended, oldest first. A pass counts as running
  // until finishRefresh() calls its entry.
  std::deque<std::function<void(std::optional<UsageSnapshot>)>> pendingRefreshes;
  int refreshCalls = 0;
  // Widget kinds in the order their reload was asked for. The controller and the agent upkeep both
  // write here, so tests count by kind or compare with an earlier size.
  std::vector<std::string> reloads;
  FakeUpdates updates;
  std::shared_ptr<RecordingThreadReader> codex = std::make_shared<RecordingThreadReader>();
  std::vector<std::pair<std::string, Provider>> openedLinks;
  std::unique_ptr<UsageRefreshService> usage;
  std::unique_ptr<AgentUpkeep> agents;
  std::unique_ptr<AppController> controller;

  // `services` registers further services between the update checker and the usage loop, as
  // the app does; or all of them, without `ownServices`.
  explicit Harness(bool installed = false, std::optional<UsageSnapshot> stored = std::nullopt,
                   std::function<void(AppController&)> services = {}, bool ownServices = true) {
    test::qtApp();
    auto reload = [this](const std::string& kind) { reloads.push_back(kind); };
    UsageRefreshService::Dependencies usageDeps;
    usageDeps.scheduler = &scheduler;
    usageDeps.refresh = [this](auto done) {
      ++refreshCalls;
      pendingRefreshes.push_back(std::move(done));
    };
    usageDeps.loadSnapshot = [stored] { return stored; };
    // The agent upkeep is built further down, so it is looked up when a pass ends rather than
    // captured now. The two services need each other: this runs the upkeep after a refresh, and
    // the upkeep can ask for a refresh.
    usageDeps.afterPass = [this](std::function<void()> done) { agents->runPass(std::move(done)); };
    usage = std::make_unique<UsageRefreshService>(std::move(usageDeps));

    AgentUpkeep::Dependencies agentDeps;
    agentDeps.defaults = &defaults;
    agentDeps.sharedDefaults = &shared;
    agentDeps.scheduler = &scheduler;
    agentDeps.home = home.home();
    // The installed flag stands for running from an install prefix. It turns on hook repair here
    // and login item management in the controller below.
    agentDeps.repairsHooks = installed;
    agentDeps.reloadWidgets = reload;
    agentDeps.refreshUsage = [this] { usage->refresh(); };
    agentDeps.claudeDesktopSessions = home.root() / "claude-code-sessions";
    agentDeps.openRecordedSession = [this](const Url& url, const SessionResume& resume) {
      openedLinks.emplace_back(url.toString(), resume.provider);
    };
    agentDeps.makeCodexSessionsResolver = [this](std::function<void()> changed) {
      auto env = CodexSessionsResolver::Dependencies::forThisMachine(scheduler);
      // Only the reader is replaced. The resolver otherwise works as on a real machine, with its
      // timing on the manual scheduler.
      env.reader = codex;
      return std::make_unique<CodexSessionsResolver>(std::move(changed), env);
    };
    agents = std::make_unique<AgentUpkeep>(std::move(agentDeps));

    AppController::Dependencies deps;
    deps.defaults = &defaults;
    deps.sharedDefaults = &shared;
    deps.usage = usage.get();
    deps.agents = agents.get();
    deps.updates = &updates;
    deps.reloadWidgets = reload;
    deps.loginItem = AutostartEntry::forThisMachine();
    deps.canManageLoginItem = installed;
    deps.executable = "/usr/bin/vesk";
    controller = std::make_unique<AppController>(std::move(deps));
    // Registration order matters, because the controller starts and gates services in this order
    // and by default stops them in reverse. The usage loop is added last, after whatever the test
    // registers.
    if (ownServices) controller->addService(*agents, AppController::UpdateGate::suspends);
    if (ownServices) controller->addService(updates, AppController::UpdateGate::ignores);
    if (services) services(*controller);
    if (ownServices) controller->addService(*usage, AppController::UpdateGate::stops);
  }

  // Ends the oldest open refresh with the given result, or with none, meaning nothing new was
  // read.
  void finishRefresh(std::optional<UsageSnapshot> result = std::nullopt) {
    ASSERT_FALSE(pendingRefreshes.empty());
    // Taken off the queue before it is called, since finishing a pass can start the next one at
    // once, which appends to the same queue.
    auto done = std::move(pendingRefreshes.front());
    pendingRefreshes.pop_front();
    done(std::move(result));
  }

  UsageSnapshot snapshotUpdated(Clock::Date at) {
    UsageSnapshot snapshot;
    ProviderUsage claude;
    claude.provider = Provider::claude;
    claude.updatedAt = at;
    snapshot.providers.push_back(claude);
    return snapshot;
  }
};

TEST(UsageRefreshServiceTest, RefreshIsASingleFlightThatFoldsRequestsIntoOneMorePass) {
  Harness h;
  int changes = 0;
  // The signal is watched on the controller although the calls go to the usage service, so this
  // also covers the controller passing the state on.
  QObject::connect(h.controller.get(), &AppController::refreshingChanged, [&] { ++changes; });
  int finished = 0;
  h.usage->refresh([&] { ++finished; });
  EXPECT_TRUE(h.controller->isRefreshing());
  // Three requests during a running pass leave a single further pass, not three. Their callbacks
  // fire at once, which is why the count is 3 while the first caller still waits.
  for (int i = 0; i < 3; ++i) h.usage->refresh([&] { ++finished; });
  EXPECT_EQ(finished, 3);  // the extra callers do not wait
  EXPECT_EQ(h.refreshCalls, 1);

  h.finishRefresh();
  EXPECT_EQ(h.refreshCalls, 2);  // exactly one further pass
  EXPECT_TRUE(h.controller->isRefreshing());
  h.finishRefresh();
  // The second pass had no requests of its own, so the chain ends here. The refreshing state
  // stayed true between the passes, hence two changes rather than four.
  EXPECT_EQ(h.refreshCalls, 2);
  EXPECT_FALSE(h.controller->isRefreshing());
  EXPECT_EQ(finished, 4);
  EXPECT_EQ(changes, 2);  // true once, false once
}

TEST(UsageRefreshServiceTest, ASnapshotIsPublishedOnlyWhenItChanges) {
  Harness h;
  int changes = 0;
  QObject::connect(h.controller.get(), &AppController::snapshotChanged, [&] { ++changes; });
  const auto snapshot = h.snapshotUpdated(h.clock->now());
  // The first pass goes from no snapshot to one and is published. The second brings an equal value
  // and the third brings none, so neither emits the signal.
  h.controller->refresh();
  h.finishRefresh(snapshot);
  h.controller->refresh();
  h.finishRefresh(snapshot);
  h.controller->refresh();
  h.finishRefresh(std::nullopt);  // nothing new keeps the last snapshot
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(h.controller->snapshot(), snapshot);
}

// Data is outdated from an age of exactly 120 s, judged by the oldest provider. With readings 30 s
// and 120 s old it refreshes, with 119 s and 30 s it does not, and a provider that was never read
// counts as outdated.
TEST(AppControllerTest, RefreshIfOutdatedLooksAtTheOldestReading) {
  // Ages are measured from a clock of its own. This works because a new ManualClock starts at the
  // same instant as the one in each harness below.
  const auto now = ManualClock().now();
  struct Case {
    const char* name;
    std::optional<UsageSnapshot> snapshot;
    bool refreshes;
  };
  // Builds one provider per age, the first as Claude and the rest as Codex. An empty age leaves
  // the update time unset.
  auto withAges = [&](std::vector<std::optional<std::chrono::seconds>> ages) {
    UsageSnapshot snapshot;
    for (size_t i = 0; i < ages.size(); ++i) {
      ProviderUsage usage;
      usage.provider = i == 0 ? Provider::claude : Provider::codex;
      if (ages[i]) usage.updatedAt = now - *ages[i];
      snapshot.providers.push_back(usage);
    }
    return snapshot;
  };
  const Case cases[] = {
      {"no snapshot", std::nullopt, true},
      {"no providers", UsageSnapshot{}, true},
      {"never updated", withAges({10s, std::nullopt}), true},
      {"119 s", withAges({119s, 30s}), false},
      {"120 s", withAges({30s, 120s}), true},
  };
  for (const auto& c : cases) {
    Harness h(false, c.snapshot);
    h.controller->refreshIfOutdated();
    EXPECT_EQ(h.refreshCalls, c.refreshes ? 1 : 0) << c.name;
  }
  // Without a snapshot this would refresh, as the first case shows, so the zero comes from the
  // required update alone. The gate holds even though the controller was never started.
  Harness gated;
  gated.updates.value = UpdateDecision::Kind::required;
  gated.controller->refreshIfOutdated();
  EXPECT_EQ(gated.refreshCalls, 0);
}

// An update that is merely available does not hold the refresh back, while a required one does
// even when there is no data at all.
TEST(AppControllerTest, OpeningTheOverviewRefreshesOnlyOldDataOutsideTheGate) {
  struct Case {
    const char* name;
    std::optional<std::chrono::seconds> age;  // none = no snapshot
    UpdateDecision::Kind update;
    bool refreshes;
  };
  const Case cases[] = {
      {"no data", std::nullopt, UpdateDecision::Kind::upToDate, true},
      {"old data", 121s, UpdateDecision::Kind::available, true},
      {"fresh data", 30s, UpdateDecision::Kind::upToDate, false},
      {"update required", std::nullopt, UpdateDecision::Kind::required, false},
  };
  for (const auto& c : cases) {
    const auto now = ManualClock().now();
    std::optional<UsageSnapshot> stored;
    // A temporary harness serves only to build the snapshot. It is destroyed at the end of this
    // statement, before the one under test is created.
    if (c.age) stored = Harness().snapshotUpdated(now - *c.age);
    Harness h(false, stored);
    h.updates.value = c.update;
    h.controller->overviewOpened();
    EXPECT_EQ(h.refreshCalls, 0) << c.name << ": the request runs later, never inside the click";
    // Turning the event loop runs the request that the click only queued.
    test::processEvents();
    EXPECT_EQ(h.refreshCalls, c.refreshes ? 1 : 0) << c.name;
  }
}

// The second start() must change nothing: a repeated one would show up as a second start of the
// update checker.
TEST(AppControllerTest, TheLoopRefreshesAtOnceAndEvery120Seconds) {
  Harness h;
  h.controller->start();
  h.controller->start();
  EXPECT_EQ(h.updates.starts, 1);
  EXPECT_EQ(h.refreshCalls, 1);
  // The pass must end before time moves on, since a tick during a running pass would only fold
  // into it and not raise the count at 120 s.
  h.finishRefresh();
  h.scheduler.advance(119s);
  EXPECT_EQ(h.refreshCalls, 1);
  h.scheduler.advance(1s);
  EXPECT_EQ(h.refreshCalls, 2);
  h.finishRefresh();

  h.controller->stop();
  // Five loop periods pass without a refresh, so stopping has ended the loop and not just skipped
  // its next tick.
  h.scheduler.advance(600s);
  EXPECT_EQ(h.refreshCalls, 2);
  EXPECT_EQ(h.updates.stops, 1);
}

// A wake looks at the age of the data 3 s later, not at the moment of waking, and refreshes only
// if it has reached 120 s by then.
TEST(AppControllerTest, WakeRefreshesThreeSecondsLaterWhenTheDataIsOld) {
  Harness h;
  // There is no snapshot yet, so a wake that was observed would refresh after 3 s. The zero shows
  // that nothing listens before start().
  h.controller->handleWake();  // before start: no observer yet
  h.scheduler.advance(10s);
  EXPECT_EQ(h.refreshCalls, 0);

  h.controller->start();
  // The reading is 60 s old when it arrives. That lets it pass the 120 s limit while the loop,
  // which ran just now, is not due for another 120 s.
  h.finishRefresh(h.snapshotUpdated(h.clock->now() - 60s));
  h.scheduler.advance(50s);
  h.controller->handleWake();
  h.scheduler.advance(3s);
  EXPECT_EQ(h.refreshCalls, 1);  // 113 s old: still fresh

  // The data is now 127 s old and reaches 130 s at the wake's check. Only 70 s of the loop's
  // period have passed by then, so the second refresh can come only from the wake.
  h.scheduler.advance(14s);
  h.controller->handleWake();
  h.controller->handleWake();
  h.scheduler.advance(2s);
  EXPECT_EQ(h.refreshCalls, 1);
  h.scheduler.advance(1s);
  EXPECT_EQ(h.refreshCalls, 2);  // the second wake folds into the running pass
  EXPECT_TRUE(h.controller->isRefreshing());
}

TEST(AppControllerTest, LaunchWithARequiredUpdateGatesMonitoringAndStaysIdempotent) {
  Harness h;
  // Set without the signal, so start() itself has to read the decision.
  h.updates.value = UpdateDecision::Kind::required;
  h.controller->start();
  h.controller->start();
  EXPECT_EQ(h.updates.starts, 1);  // the second start did nothing
  EXPECT_EQ(h.shared.boolValue("updateRequired"), true);
  // Every widget kind once (the agent upkeep may add a sessions reload of its own).
  for (const char* kind : {"AILimitsWidget", "WebsitesWidget"})
    EXPECT_EQ(std::count(h.reloads.begin(), h.reloads.end(), kind), 1) << kind;
  // Five loop periods with no refresh, and not even the immediate first one that an ungated start
  // makes.
  h.scheduler.advance(600s);
  EXPECT_EQ(h.refreshCalls, 0);  // no loop
  h.controller->handleWake();
  h.scheduler.advance(10s);
  EXPECT_EQ(h.refreshCalls, 0);  // no wake observer
}

// A required update that appears while running stops the monitoring for the rest of this run. When
// the requirement goes away, only the stored key changes and the widgets reload.
TEST(AppControllerTest, TheGateStopsMonitoringAndOnlyClearsTheKeyLater) {
  Harness h;
  h.controller->start();
  // The key is absent rather than false. It becomes false only after it has once been true, as
  // further down.
  EXPECT_FALSE(h.shared.boolValue("updateRequired").has_value());  // nothing written while up to date
  EXPECT_EQ(std::count(h.reloads.begin(), h.reloads.end(), "AILimitsWidget"), 0);
  h.finishRefresh();
  const size_t before = h.reloads.size();  // the loop's agent upkeep may reload the sessions widget

  h.updates.set(UpdateDecision::Kind::required);
  test::processEvents();
  EXPECT_EQ(h.shared.boolValue("updateRequired"), true);
  // Each change of the key brings three reloads: three when it is set here and three more when it
  // is cleared, making six.
  EXPECT_EQ(h.reloads.size(), before + 3);
  h.scheduler.advance(600s);
  EXPECT_EQ(h.refreshCalls, 1);

  h.updates.set(UpdateDecision::Kind::available);
  test::processEvents();
  EXPECT_EQ(h.shared.boolValue("updateRequired"), false);
  EXPECT_EQ(h.reloads.size(), before + 6);
  h.scheduler.advance(600s);
  EXPECT_EQ(h.refreshCalls, 1);  // monitoring resumes only at the next launch
}

// A service that writes down what the controller asks of it.
class RecordingService final : public Service {
 public:
  // Keeps a reference to the caller's log, so the log has to outlive the service.
  RecordingService(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void start() override { log_.push_back(name_ + " start"); }
  void stop() override { log_.push_back(name_ + " stop"); }
  void setSuspended(bool suspended) override { log_.push_back(name_ + (suspended ? " suspend" : " resume")); }

 private:
  std::string name_;
  // Shared by the recorders of a test, so the entries show the order across services and not just
  // within one.
  std::vector<std::string>& log_;
};

// Monitors stop for a required update; the settings sync and the cloud session run on once
// started; session tracking starts whatever the decision and is only suspended; the update
// checker is never held. Quitting stops everything in reverse.
TEST(AppControllerTest, EachServiceMeetsTheUpdateGateByItsRule) {
  using Log = std::vector<std::string>;
  // What the log holds after each phase: after start(), after the update decision changes while
  // running, and after stop().
  struct Case {
    const char* name;
    bool requiredAtLaunch;
    Log started, gated, quit;
  };
  // At launch the ungated services start first and the gate is then applied in registration order.
  // The sync never starts, yet quitting still stops it, and the monitor is stopped a second time,
  // so a service's stop() must cope with both.
  const Case cases[] = {
      {"required at launch", true,
       {"tracking start", "checker start", "monitor suspend", "monitor stop", "tracking suspend"}, {},
       {"checker stop", "tracking stop", "sync stop", "monitor stop"}},
      {"required while running", false,
       {"tracking start", "checker start", "monitor start", "sync start"},
       {"monitor suspend", "monitor stop", "tracking suspend"},
       {"checker stop", "tracking stop", "sync stop", "monitor stop"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    // Declared before the harness, so they outlive the controller that refers to them.
    RecordingService monitor("monitor", log), sync("sync", log), tracking("tracking", log), checker("checker", log);
    Harness h(false, std::nullopt, [&](AppController& controller) {
      using Gate = AppController::UpdateGate;
      controller.addService(monitor, Gate::stops);
      controller.addService(sync, Gate::keepsRunning);
      controller.addService(tracking, Gate::suspends);
      controller.addService(checker, Gate::ignores);
    });
    // Set before start() to gate the launch. The other case uses set() after it, so the change
    // arrives by signal.
    if (c.requiredAtLaunch) h.updates.value = UpdateDecision::Kind::required;
    h.controller->start();
    EXPECT_EQ(log, c.started);
    log.clear();
    if (!c.requiredAtLaunch) h.updates.set(UpdateDecision::Kind::required);
    // Runs in both cases. For a launch that was already gated the log must stay empty here, which
    // shows the gate is not applied twice.
    test::processEvents();
    EXPECT_EQ(log, c.gated);
    log.clear();
    h.controller->stop();
    EXPECT_EQ(log, c.quit);
  }
}

// The services the app assembles, as AppDelegate registers them with its controller: each
// named by what it is, with its gate rule, and the order the controller stops them in.
struct Assembly {
  // In registration order, which is also the order of starting and gating.
  std::vector<std::pair<std::string, AppController::UpdateGate>> services;
  std::vector<std::string> stopOrder;
};

// Names a service by its concrete type. A type without a line here gets the fallback name, which
// the expected logs do not contain, so the order test fails until the new service is added to
// both.
std::string serviceName(const Service* service) {
  if (dynamic_cast<const AgentUpkeep*>(service)) return "tracking";
  if (dynamic_cast<const UpdateChecker*>(service)) return "checker";
  if (dynamic_cast<const SystemMonitor*>(service)) return "monitor";
  if (dynamic_cast<const DiskHistoryMonitor*>(service)) return "disk history";
  if (dynamic_cast<const ConnectionWatchdog*>(service)) return "watchdog";
  if (dynamic_cast<const WebsiteMonitor*>(service)) return "websites";
  if (dynamic_cast<const CloudSession*>(service)) return "cloud";
  if (dynamic_cast<const SettingsSync*>(service)) return "sync";
  if (dynamic_cast<const UsageRefreshService*>(service)) return "usage";
  return "an unknown service";
}

// Builds the real delegate only to read its registrations. Names and gate rules are copied out,
// because the service pointers end with the delegate when this returns.
Assembly appAssembly() {
  test::TestEnvironment environment;
  AppDelegate app(environment.environment);
  Assembly assembly;
  for (const auto& [service, gate] : app.controller().services())
    assembly.services.emplace_back(serviceName(service), gate);
  for (const Service* service : app.controller().stopOrder()) assembly.stopOrder.push_back(serviceName(service));
  return assembly;
}

// The app's own services, as the delegate builds and registers them, each replaced by a
// recorder of its name: they start in the order the app needs them, a required update holds the
// monitors in that order (at launch they are never started), and quitting cancels the pending
// sessions-widget reload first, then stops the settings sync, the update checker, the connection
// watchdog, the website monitor, the system monitor, the disk history and the usage loop, and
// the cloud session last.
TEST(AppControllerTest, TheAppsServicesStartHoldAndStopInTheirOrder) {
  using Log = std::vector<std::string>;
  const Assembly assembly = appAssembly();
  const Log quit{"tracking stop", "sync stop",    "checker stop", "watchdog stop", "websites stop",
                 "monitor stop",  "disk history stop", "usage stop", "cloud stop"};
  // The effect of the gate in registration order. Session tracking is only suspended, the monitors
  // are suspended and then stopped, and the checker, cloud session and settings sync are absent
  // because the gate does not touch them.
  const Log held{"tracking suspend", "monitor suspend", "monitor stop", "disk history suspend", "disk history stop",
                 "watchdog suspend", "watchdog stop", "websites suspend", "websites stop", "usage suspend",
                 "usage stop"};
  struct Case {
    const char* name;
    bool requiredAtLaunch, requiredWhileRunning;
    Log started, gated, stopped;
  };
  const Case cases[] = {
      {"required while running", false, true,
       {"tracking start", "checker start", "monitor start", "disk history start", "watchdog start", "websites start",
        "cloud start", "sync start", "usage start"},
       held,
       quit},
      {"required at launch", true, false,
       [&] {
         // Only the services that start whatever the decision come first, then the same holding
         // sequence as while running. The cloud session and the sync are not started, but quitting
         // stops them all the same.
         Log started{"tracking start", "checker start"};
         started.insert(started.end(), held.begin(), held.end());
         return started;
       }(),
       {},
       quit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    // Keyed by name, so that the registration and the stop order below refer to the same recorder.
    // They live outside the harness because the controller only points to them.
    std::map<std::string, std::unique_ptr<RecordingService>> recorders;
    for (const auto& [name, gate] : assembly.services)
      recorders.emplace(name, std::make_unique<RecordingService>(name, log));
    // The harness adds none of its own services here, so the controller holds just the recorders,
    // with the app's gate rules.
    Harness h(false, std::nullopt, [&](AppController& controller) {
      for (const auto& [name, gate] : assembly.services) controller.addService(*recorders.at(name), gate);
      std::vector<Service*> stopOrder;
      // The lookup throws if the stop order names a service that was not registered, so a mismatch
      // between the two lists cannot pass unnoticed.
      for (const auto& name : assembly.stopOrder) stopOrder.push_back(recorders.at(name).get());
      controller.setStopOrder(std::move(stopOrder));
    }, false);
    if (c.requiredAtLaunch) h.updates.value = UpdateDecision::Kind::required;

    h.controller->start();
    EXPECT_EQ(log, c.started);
    log.clear();
    if (c.requiredWhileRunning) h.updates.set(UpdateDecision::Kind::required);
    test::processEvents();
    EXPECT_EQ(log, c.gated);
    log.clear();
    h.controller->stop();
    EXPECT_EQ(log, c.stopped);
  }
}

// Outside an install prefix nothing is registered, the first-run key is not written, and even an
// explicit request has no effect. From one, the first start turns the entry on and records that it
// did.
TEST(AppControllerTest, FirstRunRegistersTheLoginItemOnlyFromAnInstallPrefix) {
  {
    Harness h(false);
    h.controller->start();
    h.controller->stop();  // lets any entry change land
    EXPECT_FALSE(AutostartEntry::forThisMachine()->isEnabled());
    EXPECT_FALSE(h.defaults.boolValue("loginItemConfigured").has_value());
    h.controller->setLaunchAtLogin(true);
    EXPECT_FALSE(h.controller->launchAtLogin());
  }
  Harness h(true);
  const auto entry = AutostartEntry::forThisMachine();
  h.controller->start();
  EXPECT_TRUE(h.controller->launchAtLogin());  // shown at once, written off the main thread
  EXPECT_EQ(h.defaults.boolValue("loginItemConfigured"), true);
  // The controller shows the wish at once while the entry is changed on another thread, so the
  // entry itself has to be polled.
  ASSERT_TRUE(test::waitUntil([&] { return entry->isEnabled(); }));
  h.controller->setLaunchAtLogin(false);
  EXPECT_FALSE(h.controller->launchAtLogin());
  ASSERT_TRUE(test::waitUntil([&] { return !entry->isEnabled(); }));

  Harness again(true);  // configured before: the user's choice stays
  // Set before start() to mark the first run as done. The entry was turned off above, so finding
  // it on at the end could only mean that start() registered it again.
  again.defaults.set("loginItemConfigured", true);
  again.controller->start();
  again.controller->stop();
  EXPECT_FALSE(AutostartEntry::forThisMachine()->isEnabled());
}

// Quick changes end as the last one asked for, in the entry and in what the window shows, and
// one asked for just before quitting still lands.
TEST(AppControllerTest, LoginItemChangesLandInOrderAndBeforeQuitting) {
  Harness h(true);
  const auto entry = AutostartEntry::forThisMachine();
  // Keeps start() from registering the entry itself, so the changes seen below are the test's own.
  h.defaults.set("loginItemConfigured", true);
  h.controller->start();
  // Records what the window would show at each signal. An answer from an earlier write that
  // overrode a later wish would add an entry or flip one.
  std::vector<bool> shown;
  QObject::connect(h.controller.get(), &AppController::settingsChanged,
                   [&] { shown.push_back(h.controller->launchAtLogin()); });
  for (bool on : {true, false, true}) h.controller->setLaunchAtLogin(on);
  h.controller->stop();  // every change has been written and answered
  test::processEvents();
  EXPECT_TRUE(entry->isEnabled());
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));  // no step back to an older answer

  // Asked for after a stop() and followed straight by another, with no event loop turn between, so
  // stop() itself has to wait for the write.
  h.controller->setLaunchAtLogin(false);
  h.controller->stop();
  EXPECT_FALSE(entry->isEnabled());
}

TEST(AppControllerTest, SettingsStoreTheirKeys) {
  Harness h;
  // Both settings count as on while their keys are missing.
  EXPECT_TRUE(h.controller->sendsInstallCount());
  EXPECT_TRUE(h.controller->asksClaudeCodeForUsage());
  h.defaults.set("anonymousInstallID", "abc");
  h.controller->setSendsInstallCount(false);
  EXPECT_FALSE(h.defaults.value("anonymousInstallID").has_value());
  EXPECT_EQ(h.defaults.boolValue("sendsInstallCount"), false);
  // Turning the count off removes the stored ID, and turning it on again does not bring one back
  // at this point.
  h.controller->setSendsInstallCount(true);
  EXPECT_FALSE(h.defaults.value("anonymousInstallID").has_value());

  h.controller->setAsksClaudeCodeForUsage(false);
  EXPECT_EQ(h.defaults.boolValue("claudeUsageCommand"), false);
  EXPECT_FALSE(h.controller->asksClaudeCodeForUsage());
  // The setter only queues the refresh. It runs when the event loop turns, as when the overview is
  // opened.
  EXPECT_EQ(h.refreshCalls, 0);
  test::processEvents();
  EXPECT_EQ(h.refreshCalls, 1);  // the new setting shows at once
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// Follows one loop pass through to the main-chat question: the usage refresh ends, the agent
// upkeep runs, and the resolver sends the stored Codex session's ID to the reader.
TEST(AppControllerTest, TheLoopAsksCodexAboutRecentSessionsAndStopCancelsTheRequest) {
  Harness h;
  test::storeSession(Provider::codex, "thread-1", AgentSession::State::running, h.clock->now());
  h.controller->start();
  h.finishRefresh();  // the rest of the loop pass: agents, hook trust, pruning, main chats
  // The resolver reads the session records on its worker before it asks Codex.
  ASSERT_TRUE(test::waitUntil([&] {
    // Both kinds of time are needed here. Polling gives the worker thread real time to read the
    // records, and each poll moves virtual time by 1 s so that scheduled steps fall due.
    h.scheduler.advance(1s);
    return !h.codex->batches.empty();
  }));
  ASSERT_EQ(h.codex->batches.size(), 1u);
  EXPECT_EQ(h.codex->batches[0].at(0).at("threadId"), "thread-1");
  EXPECT_FALSE(h.codex->stops[0].stop_requested());
  // The reader never answers, so the request is still open at this point and stop() has something
  // to cancel.
  h.controller->stop();
  EXPECT_TRUE(h.codex->stops[0].stop_requested());
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// Linux lists one directory per thread of the process here, so counting the entries counts the
// threads.
std::size_t threadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST(AppControllerTest, TearingDownEndsEveryThreadTheServicesStarted) {
  test::qtApp();
  // Taken after the Qt application exists, so threads that belong to it are not counted against
  // the services.
  const std::size_t baseline = threadCount();
  {
    Harness h;
    // Declared after the harness because it uses the harness's defaults, and so it is destroyed
    // first.
    UsageRefresher refresher({}, [] { return std::optional<UsageSnapshot>(); }, [](const UsageSnapshot&) {}, h.defaults,
                             std::make_shared<SystemClock>());
    h.controller->start();
    bool refreshed = false, opened = false;
    refresher.refreshAsync([&](std::optional<UsageSnapshot>) { refreshed = true; });
    // No session with this ID is stored. The callback still has to come, since the wait below
    // depends on it.
    h.agents->openSession("vesk://session?provider=claude&id=none", [&] { opened = true; });
    ASSERT_TRUE(test::waitUntil([&] { return refreshed && opened; }));
    // Guards the check after the block: without extra threads at this point, returning to the
    // baseline would prove nothing.
    EXPECT_GT(threadCount(), baseline) << "the work ran on threads of its own";
    h.controller->stop();
  }
  // Polled rather than compared once, since a thread's entry can linger for a moment after the
  // thread has ended.
  EXPECT_TRUE(test::waitUntil([&] { return threadCount() == baseline; }))
      << threadCount() - baseline << " threads outlived their owners";
}

// The chat IDs tell the sources apart. Resuming pushes the locally stored -100777 to the account,
// while a fresh sign-in fetches the account's own -100888.
TEST(AppControllerTest, StartResumesTheCloudSessionAndASignInLoadsTheTelegramSettings) {
  VESK_REQUIRE_SECRET_SERVICE();
  test::CloudTestService service;
  service.on("GET /api/v1/me", test::CloudTestService::json(200, R"({"email":"a@b.c","plan":"pro","max_sites":5,
      "min_interval_minutes":1,"allowed_channels":[],"history_days":7})"));
  service.on("PUT /api/v1/notifications/settings",
             test::CloudTestService::json(200, R"({"telegram_chat_id":"-100777","has_custom_bot_token":false})"));
  service.on("GET /api/v1/notifications/settings",
             test::CloudTestService::json(200, R"({"telegram_chat_id":"-100888","has_custom_bot_token":true})"));
  test::TempHome accountHome;
  Defaults accountDefaults(accountHome.root() / "defaults.json");
  // A value from before the settings moved to the account. Its presence makes the resumed session
  // send a PUT, and the key is removed once the account has it.
  accountDefaults.set("telegramChatID", "-100777");
  KeychainItem::deviceToken().write("kept-from-the-last-run");
  CloudAccount account(KeychainItem::deviceToken(), accountDefaults, service.baseURL(), service.transport());
  TelegramSettings telegram(account, accountDefaults, service.transport(), service.url("/"));

  // The last two callbacks are the website steps. Here the first reports completion at once and
  // the second does nothing, so no site requests appear among the routes. The Telegram step waits
  // for that completion, so the callback has to call it.
  CloudSession session({&account, &telegram, [](CloudSession::Done then) { then(); }, [] {}});
  Harness h(false, std::nullopt,
            [&](AppController& controller) { controller.addService(session, AppController::UpdateGate::keepsRunning); });
  h.controller->start();
  ASSERT_TRUE(test::waitUntil([&] { return telegram.chatID() == "-100777"; }, 30s));
  EXPECT_TRUE(account.isSignedIn());
  EXPECT_EQ(service.routes(), (std::vector<std::string>{"GET /api/v1/me", "PUT /api/v1/notifications/settings"}));
  EXPECT_EQ(accountDefaults.value("telegramChatID"), std::nullopt);

  bool done = false;
  // The local key is gone by now, so the settings are read from the account with a GET instead of
  // being pushed.
  session.didSignIn([&] { done = true; });
  ASSERT_TRUE(test::waitUntil([&] { return done; }, 30s));
  EXPECT_EQ(telegram.chatID(), "-100888");
  EXPECT_EQ(service.routes().back(), "GET /api/v1/notifications/settings");

  done = false;
  session.signOut([&] { done = true; });
  ASSERT_TRUE(test::waitUntil([&] { return done; }, 30s));
  EXPECT_FALSE(account.isSignedIn());
  // Signing out also erases the stored token, so a later launch would have nothing to resume from.
  EXPECT_EQ(KeychainItem::deviceToken().read(), std::nullopt);
  h.controller->stop();
}

// The monitor's alerts, which this test never expects.
class NoAlerts final : public AlertDelivering {
 public:
  // Reports desktop alerts as enabled, so an unexpected one is not held back by that setting and
  // fails the test in deliver().
  bool desktopEnabled() const override { return true; }
  void requestAuthorization() override {}
  void deliver(const SiteAlert::Message&, const WebAddress&, const std::string&) override { ADD_FAILURE(); }
};

// Follows a resumed session through the adoption of websites: the account refresh, the list of its
// sites, the sync that adds the local one, and only then the Telegram settings. After that it
// checks what a refused deletion and a sign-out leave behind.
TEST(AppControllerTest, TheAccountsSitesAreAdoptedAfterItsRefreshAndForgottenWhenTheAccountGoes) {
  VESK_REQUIRE_SECRET_SERVICE();
  const std::string remote =
      R"({"id":"0B7E4C1A-2F3D-4E5F-8A9B-1C2D3E4F5A6B","name":"","url":"https://remote.example/","keyword":"",
          "enabled":true,"interval_minutes":5})";
  const std::string local =
      R"({"id":"1C8F5D2B-3A4E-4F60-9B0C-2D3E4F5A6B7C","name":"","url":"https://local.example/","keyword":"",
          "enabled":true,"interval_minutes":5})";
  // Wraps a site's JSON in the status form that the status route returns, with the site reported
  // as up.
  auto status = [](const std::string& site) {
    return R"({"site":)" + site + R"(,"health":"up","last_problem_kind":"","last_problem_detail":""})";
  };
  test::CloudTestService service;
  service.on("GET /api/v1/me", test::CloudTestService::json(200, R"({"email":"a@b.c","plan":"pro","max_sites":5,
      "min_interval_minutes":1,"allowed_channels":[],"history_days":7})"));
  // This answer stays the same after the sync and lists only the remote site, while the sync
  // answer holds two. That difference shows later which of the two lists the monitor kept.
  service.on("GET /api/v1/sites/status", test::CloudTestService::json(200, "[" + status(remote) + "]"));
  service.on("PUT /api/v1/sites/sync", test::CloudTestService::json(200, "[" + remote + "," + local + "]"));
  service.on("PUT /api/v1/notifications/settings",
             test::CloudTestService::json(200, R"({"telegram_chat_id":"-100777","has_custom_bot_token":false})"));
  test::TempHome accountHome;
  Defaults accountDefaults(accountHome.root() / "defaults.json");
  accountDefaults.set("telegramChatID", "-100777");
  // A site kept on this machine before the account existed.
  accountDefaults.set(WebsiteMonitor::kSitesKey, nlohmann::json::array({{{"id", "1C8F5D2B-3A4E-4F60-9B0C-2D3E4F5A6B7C"},
                                                                          {"name", ""},
                                                                          {"url", "https://local.example/"},
                                                                          {"isEnabled", true}}}));
  KeychainItem::deviceToken().write("kept-from-the-last-run");
  CloudAccount account(KeychainItem::deviceToken(), accountDefaults, service.baseURL(), service.transport());
  TelegramSettings telegram(account, accountDefaults, service.transport(), service.url("/"));
  auto clock = std::make_shared<ManualClock>();
  // Separate from the harness's scheduler and never advanced, so no timed website work falls due
  // during the test.
  ManualScheduler websitesScheduler{clock};
  AccountWebsiteCloud cloud(account, websitesScheduler.clock());
  NoAlerts alerts;
  // Not registered with the controller, so it is never started as a service. It acts only through
  // the session's two callbacks below.
  WebsiteMonitor monitor(WebsiteMonitor::Dependencies{cloud, alerts, accountDefaults, websitesScheduler,
                                                      [] { return std::string("en"); }, {}, {}, false});

  // Adoption passes the session's completion on to the monitor, which is what delays the Telegram
  // step until the sites are done. Forgetting needs no completion.
  CloudSession session({&account, &telegram, [&](CloudSession::Done then) { monitor.adoptAccount(std::move(then)); },
                        [&] { monitor.forgetAccount(); }});
  Harness h(false, std::nullopt,
            [&](AppController& controller) { controller.addService(session, AppController::UpdateGate::keepsRunning); });
  h.controller->start();
  ASSERT_TRUE(test::waitUntil([&] { return telegram.chatID() == "-100777"; }, 30s));
  // The local site joined the account's before the Telegram values moved.
  EXPECT_EQ(service.routes(), (std::vector<std::string>{"GET /api/v1/me", "GET /api/v1/sites/status", "PUT /api/v1/sites/sync",
                                                        "GET /api/v1/sites/status", "PUT /api/v1/notifications/settings"}));
  // Index 2 is the PUT to the sync route in the list above. Its body holds the account's site
  // first and the local one after it.
  const auto sent = nlohmann::json::parse(service.requests()[2].body);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["url"], "https://remote.example/");
  EXPECT_EQ(sent[1]["url"], "https://local.example/");
  EXPECT_EQ(accountDefaults.boolValue(WebsiteMonitor::kMigratedKey), true);
  ASSERT_EQ(monitor.sites().size(), 1u) << "the status list after the sync holds";

  // A deletion the service refuses leaves the account and its sites; a sign-out forgets them.
  service.on("DELETE /api/v1/me", test::CloudTestService::json(500, "{}"));
  // The callback comes after a refusal as well, so completion alone does not mean the account is
  // gone. The state has to be checked separately.
  bool done = false;
  session.deleteAccount([&] { done = true; });
  ASSERT_TRUE(test::waitUntil([&] { return done; }, 30s));
  EXPECT_TRUE(account.isSignedIn());
  EXPECT_EQ(monitor.sites().size(), 1u);

  done = false;
  session.signOut([&] { done = true; });
  ASSERT_TRUE(test::waitUntil([&] { return done; }, 30s));
  EXPECT_FALSE(account.isSignedIn());
  EXPECT_TRUE(monitor.sites().empty());
  // The key stays with an empty list instead of being removed.
  EXPECT_EQ(accountDefaults.value(WebsiteMonitor::kSitesKey), nlohmann::json::array());
  h.controller->stop();
}

}  // namespace
}  // namespace vesk
