/*
 * Ties the app's services, settings and update gate together behind the overview's model. start()
 * starts the services that run whatever the update decision, applies the current decision, and
 * starts the rest unless an update is required. A later change of decision comes in through a
 * queued connection and can suspend or stop services. Settings are kept as properties that emit
 * settingsChanged and are written to the defaults, except the login item, which is changed on a
 * worker and then read back.
 */
#include "App/AppController.h"

#include <algorithm>

#include "App/Agents/AgentUpkeep.h"
#include "App/Providers/UsageRefreshService.h"
#include "Platform/Defaults.h"
#include "App/SharedSetting.h"
#include "Platform/Log.h"
#include "Platform/WidgetReload.h"
#include "PlatformUI/MainThread.h"

namespace vesk {

namespace {
// This key lives in the shared defaults; the three below live in the app's own defaults.
constexpr const char* kUpdateRequired = "updateRequired";
constexpr const char* kLoginItemConfigured = "loginItemConfigured";
constexpr const char* kSendsInstallCount = "sendsInstallCount";
constexpr const char* kClaudeUsageCommand = "claudeUsageCommand";

// A Boolean setting whose absence (or a value of another type) means true.
bool boolOrTrue(const Defaults& defaults, const std::string& key) {
  return defaults.boolValue(key).value_or(true);
}
}  // namespace

const Log& AppController::log() {
  static const Log shared("app");
  return shared;
}

// usage_ and agents_ are references into deps_, so both must be set. Signals of the two are passed
// on as the model's own, which lets a view observe this object alone.
AppController::AppController(Dependencies dependencies, QObject* parent)
    : OverviewModel(parent),
      deps_(std::move(dependencies)),
      usage_(*deps_.usage),
      agents_(*deps_.agents),
      launchAtLogin_(deps_.loginItem->isEnabled(), [this] { emit settingsChanged(); }),
      sendsInstallCount_(boolOrTrue(*deps_.defaults, kSendsInstallCount), [this] { emit settingsChanged(); }),
      asksClaudeCodeForUsage_(boolOrTrue(*deps_.defaults, kClaudeUsageCommand), [this] { emit settingsChanged(); }),
      canManageLoginItem_(deps_.canManageLoginItem) {
  connect(&usage_, &UsageRefreshService::snapshotChanged, this, &OverviewModel::snapshotChanged);
  connect(&usage_, &UsageRefreshService::refreshingChanged, this, &OverviewModel::refreshingChanged);
  connect(&agents_, &AgentUpkeep::changed, this, &OverviewModel::agentStateChanged);
}

AppController::~AppController() = default;

void AppController::addService(Service& service, UpdateGate gate) { services_.push_back({&service, gate}); }

void AppController::setStopOrder(std::vector<Service*> order) { stopOrder_ = std::move(order); }

// ---------------------------------------------------------------- lifecycle

void AppController::start() {
  // A flag rather than the services' state: with an update required at launch nothing runs,
  // and a second start() must still do nothing.
  if (started_) return;
  started_ = true;

  // Turns the login item on once, at the first start that may manage it. The record keeps later
  // launches from overriding a user who turned it off; if storing it fails, the next launch tries
  // again.
  if (deps_.defaults->boolValue(kLoginItemConfigured).value_or(false) == false && canManageLoginItem_) {
    setLaunchAtLogin(true);
    try {
      deps_.defaults->set(kLoginItemConfigured, true);
    } catch (const std::exception& error) {
      log().error(std::string("Could not record the login item: ") + error.what());
    }
  }

  // These services start before the decision is applied, so a required update suspends the ones
  // with the suspends gate after their start.
  startServices(true);
  observeUpdates();
  if (updateState() == UpdateDecision::Kind::required) return;
  startServices(false);
}

void AppController::startServices(bool whateverTheDecision) {
  for (const auto& [service, gate] : services_) {
    const bool ungated = gate == UpdateGate::suspends || gate == UpdateGate::ignores;
    // True picks the gates suspends and ignores, false picks the others, such as stops. The two
    // calls in start() thus cover each registration once.
    if (ungated == whateverTheDecision) service->start();
  }
}

std::vector<Service*> AppController::stopOrder() const {
  // The given order first, then the services it leaves out in reverse of registration.
  std::vector<Service*> order;
  for (Service* service : stopOrder_) {
    const bool registered = std::any_of(services_.begin(), services_.end(),
                                        [service](const Registration& entry) { return entry.service == service; });
    // Entries that were not registered are dropped. With A, B, C registered and B given, the
    // result is B, C, A.
    if (registered) order.push_back(service);
  }
  for (auto entry = services_.rbegin(); entry != services_.rend(); ++entry)
    if (std::find(order.begin(), order.end(), entry->service) == order.end()) order.push_back(entry->service);
  return order;
}

void AppController::stop() {
  for (Service* service : stopOrder()) service->stop();
  disconnect(updateObserver_);
  loginItemWork_.drain();  // a login item change asked for just before quitting still lands
}

void AppController::refreshIfOutdated(Done done) {
  if (updateState() == UpdateDecision::Kind::required) {
    // The caller is answered even though no refresh runs, so it is not left waiting.
    if (done) done();
    return;
  }
  usage_.refreshIfOutdated(std::move(done));
}

void AppController::handleWake() { usage_.handleWake(); }

// ---------------------------------------------------------------- update gate

UpdateDecision::Kind AppController::updateState() const {
  // Without an update source nothing is gated.
  return deps_.updates ? deps_.updates->state() : UpdateDecision::Kind::upToDate;
}

void AppController::observeUpdates() {
  // Applied once directly, because a state reached before the connection exists sends no signal.
  applyUpdateState(updateState() == UpdateDecision::Kind::required);
  if (!deps_.updates || updateObserver_) return;
  // Queued, so the handler runs after the emitter has returned and reads the state as it is then.
  updateObserver_ = connect(deps_.updates, &UpdateStatusSource::stateChanged, this, [this] {
    applyUpdateState(updateState() == UpdateDecision::Kind::required);
    emit updateStateChanged();
  }, Qt::QueuedConnection);
}

void AppController::applyUpdateState(bool required) {
  // The stored flag can come from an earlier run. Stored true and now not required clears it and
  // reloads the widgets; true and still required goes through as well, since this run's services
  // have yet to be suspended.
  const bool previous = sharedBool(kUpdateRequired).value_or(false);
  if (!required && !previous) return;
  // Stored before the widgets reload, so a reload that reads the flag finds the new value.
  setSharedBool(kUpdateRequired, required);
  reloadAllWidgets();
  if (required) suspendServices();
}

void AppController::suspendServices() {
  // What stops stays stopped for the rest of this run; monitoring resumes at the next launch.
  for (const auto& [service, gate] : services_) {
    if (gate == UpdateGate::stops || gate == UpdateGate::suspends) service->setSuspended(true);  // the metric items disappear
    // Services with the suspends gate keep running in suspended state, and those with ignores are
    // not touched.
    if (gate == UpdateGate::stops) service->stop();
  }
}

// ---------------------------------------------------------------- overview

const std::optional<UsageSnapshot>& AppController::snapshot() const { return usage_.snapshot(); }
bool AppController::isRefreshing() const { return usage_.isRefreshing(); }
bool AppController::tracksSessions() const { return agents_.tracksSessions(); }
bool AppController::codexHooksNeedApproval() const { return agents_.codexHooksNeedApproval(); }

void AppController::refresh() { usage_.refresh(); }

void AppController::overviewOpened() {
  // Independent of each other; none waits for another.
  MainThread::post(this, [this] { agents_.checkCodexHookTrust(); });
  MainThread::post(this, [this] { refreshIfOutdated(); });
}

// ---------------------------------------------------------------- settings

void AppController::observeGeneralSettings(QObject* receiver, std::function<void()> changed) {
  // With receiver as the context, Qt drops the connection when the receiver is destroyed.
  connect(this, &AppController::settingsChanged, receiver, [changed = std::move(changed)] { changed(); });
}

void AppController::setLaunchAtLogin(bool on) {
  if (!canManageLoginItem_) return;
  // Shows the wanted value at once; the worker's answer below corrects it if the change did not
  // take effect.
  launchAtLogin_ = on;
  const auto request = ++loginItemRequests_;
  loginItemWork_.run(
      this,
      [item = deps_.loginItem, executable = deps_.executable, on](std::stop_token) {
        try {
          if (on) item->registerExecutable(executable);
          else item->unregister();
        } catch (const std::exception& error) {
          log().error(std::string("Login item change failed: ") + error.what());
        }
        // Reads back the real state, also after a failed change, so a refused registration turns
        // the setting off again.
        return item->isEnabled();
      },
      [this, request](bool enabled) {
        // Turning it on (request 1) and quickly off (request 2) leaves the counter at 2, so the
        // answer to request 1 is ignored and the switch does not flicker.
        if (request == loginItemRequests_) launchAtLogin_ = enabled;  // a later change is on its way
      });
}

void AppController::setSendsInstallCount(bool on) {
  try {
    deps_.defaults->set(kSendsInstallCount, on);
    // Turning the count off also deletes the stored ID, so it does not outlast the consent.
    if (!on) deps_.defaults->remove("anonymousInstallID");
  } catch (const std::exception& error) {
    log().error(std::string("Could not store the install-count setting: ") + error.what());
  }
  // Set even when storing failed: the choice then holds for this run, and the next launch reads
  // what the defaults still contain.
  sendsInstallCount_ = on;
}

void AppController::setAsksClaudeCodeForUsage(bool on) {
  try {
    deps_.defaults->set(kClaudeUsageCommand, on);
  } catch (const std::exception& error) {
    log().error(std::string("Could not store the usage-command setting: ") + error.what());
  }
  asksClaudeCodeForUsage_ = on;
  // Posted after the property is set, so the refresh already sees the new choice.
  MainThread::post(this, [this] { refresh(); });
}


// ---------------------------------------------------------------- helpers

void AppController::reloadAllWidgets() {
  // The callback is optional; without it no widget is reloaded.
  if (!deps_.reloadWidgets) return;
  for (const char* kind : {WidgetReload::kAILimitsWidget, WidgetReload::kAISessionsWidget, WidgetReload::kWebsitesWidget})
    deps_.reloadWidgets(kind);
}

std::optional<bool> AppController::sharedBool(const std::string& key) const {
  return SharedSetting::boolValue(deps_.sharedDefaults, key);
}

void AppController::setSharedBool(const std::string& key, bool value) {
  SharedSetting::setBool(deps_.sharedDefaults, key, value, log());
}

}  // namespace vesk
