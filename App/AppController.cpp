#include "App/AppController.h"

#include "App/Agents/CodexSessionsResolver.h"
#include "App/LoginItem.h"
#include "App/System/ConnectionWatchdog.h"
#include "App/System/SystemMonitorLink.h"
#include "Platform/Log.h"
#include "Platform/WidgetReload.h"
#include "PlatformUI/MainThread.h"

namespace vesk {

namespace {
constexpr const char* kUpdateRequired = "updateRequired";
constexpr const char* kLoginItemConfigured = "loginItemConfigured";
constexpr const char* kClaudeStatusLineEnabled = "claudeStatusLineEnabled";
constexpr const char* kSendsInstallCount = "sendsInstallCount";
constexpr const char* kClaudeUsageCommand = "claudeUsageCommand";
constexpr const char* kCodexHooksNeedApproval = "codexHooksNeedApproval";

// A Boolean setting whose absence (or a value of another type) means true.
bool boolOrTrue(const Defaults& defaults, const std::string& key) {
  return defaults.boolValue(key).value_or(true);
}
}  // namespace

const Log& AppController::log() const {
  static const Log shared("app");
  return shared;
}

AppController::AppController(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      snapshot_(deps_.loadSnapshot ? deps_.loadSnapshot() : std::nullopt, [this] { emit snapshotChanged(); }),
      isRefreshing_(false, [this] { emit refreshingChanged(); }),
      launchAtLogin_(LoginItem::isEnabled(), [this] { emit settingsChanged(); }),
      tracksSessions_(false, [this] { emit agentStateChanged(); }),
      readsClaudeLimits_(deps_.defaults->boolValue(kClaudeStatusLineEnabled).value_or(true),
                         [this] { emit agentStateChanged(); }),
      claudeLimitsError_(std::nullopt, [this] { emit agentStateChanged(); }),
      sessionTrackingError_(std::nullopt, [this] { emit agentStateChanged(); }),
      codexHooksNeedApproval_(sharedBool(kCodexHooksNeedApproval).value_or(false), [this] { emit agentStateChanged(); }),
      sendsInstallCount_(boolOrTrue(*deps_.defaults, kSendsInstallCount), [this] { emit settingsChanged(); }),
      asksClaudeCodeForUsage_(boolOrTrue(*deps_.defaults, kClaudeUsageCommand), [this] { emit settingsChanged(); }),
      canManageLoginItem_(deps_.canManageLoginItem) {
  if (auto* monitor = systemMonitor()) {
    monitorLink_ = std::make_unique<SystemMonitorLink>(*monitor);
    connectionWatchdog_ = std::make_unique<ConnectionWatchdog>(*monitorLink_, *deps_.defaults);
  }
}

AppController::~AppController() = default;

// ---------------------------------------------------------------- lifecycle

void AppController::start() {
  // A flag rather than the refresh loop: with an update required at launch there is no loop,
  // and a second start() must still do nothing.
  if (started_) return;
  started_ = true;

  if (deps_.defaults->boolValue(kLoginItemConfigured).value_or(false) == false && canManageLoginItem_) {
    setLaunchAtLogin(true);
    try {
      deps_.defaults->set(kLoginItemConfigured, true);
    } catch (const std::exception& error) {
      log().error(std::string("Could not record the login item: ") + error.what());
    }
  }

  startSessionTracking();
  startClaudeLimits();
  if (updateChecker) updateChecker->start();
  observeUpdates();
  if (updateState() == UpdateState::required) return;

  if (auto* monitor = systemMonitor()) monitor->start();
  if (connectionWatchdog_) connectionWatchdog_->start();

  refreshLoop_ = std::make_unique<PeriodicTask>(*deps_.scheduler, kRefreshInterval, Scheduler::Duration::zero(),
                                                [this](Done done) { runLoopPass(std::move(done)); });
  refreshLoop_->start();
  observingWake_ = true;
}

void AppController::stop() {
  if (deps_.cancelSessionsReload) deps_.cancelSessionsReload();
  if (codexSessionsResolver_) codexSessionsResolver_->cancel();
  if (updateChecker) updateChecker->stop();
  if (connectionWatchdog_) connectionWatchdog_->stop();
  if (auto* monitor = systemMonitor()) monitor->stop();
  if (refreshLoop_) refreshLoop_->stop();
  refreshLoop_.reset();
  observingWake_ = false;
  wakeTimers_.clear();
  sessionsObserved_ = false;
  limitsObserved_ = false;
  disconnect(updateObserver_);
}

void AppController::runLoopPass(Done done) {
  QPointer<AppController> self(this);
  refresh([self, done = std::move(done)] {
    if (!self) return done();
    self->publishInstalledAgents();
    self->checkCodexHookTrust([self, done] {
      if (self) {
        self->pruneSessions();
        if (auto* resolver = self->codexSessionsResolver()) resolver->requestRefresh(true);
      }
      done();
    });
  });
}

// ---------------------------------------------------------------- refresh

void AppController::refresh(Done done) {
  if (isRefreshing_) {
    refreshRequested_ = true;
    if (done) done();
    return;
  }
  isRefreshing_ = true;
  refreshPass(std::move(done));
}

void AppController::refreshPass(Done done) {
  refreshRequested_ = false;
  auto finish = [this, done = std::move(done)]() mutable {
    if (refreshRequested_) {
      refreshPass(std::move(done));
      return;
    }
    isRefreshing_ = false;
    if (done) done();
  };
  if (!deps_.refreshUsage) {
    finish();
    return;
  }
  QPointer<AppController> self(this);
  deps_.refreshUsage([self, finish = std::move(finish)](std::optional<UsageSnapshot> snapshot) mutable {
    if (!self) return;
    if (snapshot) self->snapshot_ = std::move(snapshot);
    finish();
  });
}

void AppController::refreshIfOutdated(Done done) {
  if (updateState() == UpdateState::required) {
    if (done) done();
    return;
  }
  const auto now = deps_.scheduler->clock().now();
  auto oldest = Clock::Date::min();
  if (snapshot_.get() && !snapshot_.get()->providers.empty()) {
    oldest = Clock::Date::max();
    for (const auto& usage : snapshot_.get()->providers)
      oldest = std::min(oldest, usage.updatedAt.value_or(Clock::Date::min()));
  }
  const bool outdated = oldest == Clock::Date::min() ||
                        std::chrono::duration<double>(now - oldest).count() >= static_cast<double>(kRefreshInterval.count());
  if (outdated) {
    refresh(std::move(done));
  } else if (done) {
    done();
  }
}

void AppController::handleWake() {
  if (!observingWake_) return;
  QPointer<AppController> self(this);
  wakeTimers_.push_front(nullptr);
  auto slot = wakeTimers_.begin();
  *slot = deps_.scheduler->schedule(kWakeDelay, Scheduler::Duration::zero(), [self, slot] {
    if (!self) return;
    // The scheduler keeps the running call alive; dropping our handle only forgets it.
    self->wakeTimers_.erase(slot);
    self->refreshIfOutdated();
  });
}

// ---------------------------------------------------------------- update gate

UpdateState AppController::updateState() const {
  return updateChecker ? updateChecker->state() : UpdateState::upToDate;
}

void AppController::observeUpdates() {
  applyUpdateState(updateState() == UpdateState::required);
  if (!updateChecker || updateObserver_) return;
  updateObserver_ = connect(updateChecker, &UpdateStatusSource::stateChanged, this, [this] {
    applyUpdateState(updateState() == UpdateState::required);
    emit updateStateChanged();
  }, Qt::QueuedConnection);
}

void AppController::applyUpdateState(bool required) {
  const bool previous = sharedBool(kUpdateRequired).value_or(false);
  if (!required && !previous) return;
  setSharedBool(kUpdateRequired, required);
  reloadAllWidgets();
  if (required) stopMonitoring();
}

void AppController::stopMonitoring() {
  // Everything stays stopped for the rest of this run; monitoring resumes at the next launch.
  if (deps_.cancelSessionsReload) deps_.cancelSessionsReload();
  if (codexSessionsResolver_) codexSessionsResolver_->cancel();
  if (auto* monitor = systemMonitor()) {
    monitor->setSuspended(true);  // the metric items disappear
    monitor->stop();
  }
  if (connectionWatchdog_) connectionWatchdog_->stop();
  if (refreshLoop_) refreshLoop_->stop();
  observingWake_ = false;
  wakeTimers_.clear();
}

// ---------------------------------------------------------------- settings

void AppController::setLaunchAtLogin(bool on) {
  if (!canManageLoginItem_) return;
  try {
    if (on) LoginItem::registerExecutable(deps_.executable);
    else LoginItem::unregister();
  } catch (const std::exception& error) {
    log().error(std::string("Login item change failed: ") + error.what());
  }
  launchAtLogin_ = LoginItem::isEnabled();
}

void AppController::setSendsInstallCount(bool on) {
  try {
    deps_.defaults->set(kSendsInstallCount, on);
    if (!on) deps_.defaults->remove("anonymousInstallID");
  } catch (const std::exception& error) {
    log().error(std::string("Could not store the install-count setting: ") + error.what());
  }
  sendsInstallCount_ = on;
}

void AppController::setAsksClaudeCodeForUsage(bool on) {
  try {
    deps_.defaults->set(kClaudeUsageCommand, on);
  } catch (const std::exception& error) {
    log().error(std::string("Could not store the usage-command setting: ") + error.what());
  }
  asksClaudeCodeForUsage_ = on;
  MainThread::post(this, [this] { refresh(); });
}

// ---------------------------------------------------------------- helpers

void AppController::reloadWidgets(const std::string& kind) {
  if (deps_.reloadWidgets) deps_.reloadWidgets(kind);
}

void AppController::reloadAllWidgets() {
  for (const char* kind : {WidgetReload::kAILimitsWidget, WidgetReload::kAISessionsWidget, WidgetReload::kWebsitesWidget})
    reloadWidgets(kind);
}

std::optional<bool> AppController::sharedBool(const std::string& key) const {
  if (!deps_.sharedDefaults) return std::nullopt;
  return deps_.sharedDefaults->boolValue(key);
}

void AppController::setSharedBool(const std::string& key, bool value) {
  if (!deps_.sharedDefaults) return;
  try {
    deps_.sharedDefaults->set(key, value);
  } catch (const std::exception& error) {
    log().error("Could not write the shared setting " + key + ": " + error.what());
  }
}

}  // namespace vesk
