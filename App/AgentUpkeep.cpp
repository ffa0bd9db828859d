// The controller's upkeep of the AI coding agents: which are installed, whether Codex trusts
// our hooks, and the pruning of old session records.
#include <nlohmann/json.hpp>

#include "App/AppController.h"
#include "Core/Agents/AgentDetection.h"
#include "Core/Sessions/CodexHookTrust.h"
#include "Core/Sessions/SessionSettings.h"
#include "Core/Sessions/SessionStore.h"
#include "Platform/DistributedNotifications.h"
#include "Platform/Log.h"
#include "Platform/WidgetReload.h"

namespace vesk {

void AppController::publishInstalledAgents() {
  if (!deps_.sharedDefaults) return;
  std::set<Provider> installed;
  for (Provider provider : kAllProviders)
    if (AgentDetection::isInstalled(provider, deps_.home)) installed.insert(provider);
  if (installed == SessionSettings::installedProviders(*deps_.sharedDefaults)) return;
  try {
    SessionSettings::setInstalledProviders(*deps_.sharedDefaults, installed);
  } catch (const std::exception& error) {
    log().error(std::string("Could not publish the installed agents: ") + error.what());
    return;
  }
  reloadWidgets(WidgetReload::kAISessionsWidget);
}

void AppController::checkCodexHookTrust(Done done) {
  auto finish = [done = std::move(done)] {
    if (done) done();
  };
  if (!tracksSessions_ || (deps_.codexAvailable && !deps_.codexAvailable())) {
    setCodexHooksNeedApproval(false);
    return finish();
  }
  if (!deps_.codexRequest) return finish();
  std::string params;
  try {
    params = nlohmann::json{{"cwds", nlohmann::json::array({deps_.home.string()})}}.dump();
  } catch (const nlohmann::json::exception&) {
    return finish();  // a home path that is not valid UTF-8
  }
  QPointer<AppController> self(this);
  deps_.codexRequest("hooks/list", params,
                     [self, finish](std::optional<std::string> reply, std::string error) {
                       if (self) {
                         if (!reply) {
                           self->log().error("Codex hook trust check failed: " + error);
                         } else if (auto untrusted = CodexHookTrust::untrustedHelperHooks(*reply)) {
                           self->setCodexHooksNeedApproval(*untrusted > 0);
                         }
                       }
                       finish();
                     });
}

void AppController::setCodexHooksNeedApproval(bool value) {
  // Without the shared suite a false value counts as stored and a true one does not.
  const bool stored = deps_.sharedDefaults ? sharedBool("codexHooksNeedApproval") == value : !value;
  if (value == codexHooksNeedApproval_ && stored) return;
  codexHooksNeedApproval_ = value;
  setSharedBool("codexHooksNeedApproval", value);
  reloadWidgets(WidgetReload::kAISessionsWidget);
}

void AppController::pruneSessions() { SessionStore::prune(deps_.scheduler->clock().now()); }

void AppController::startSessionTracking() {
  publishInstalledAgents();
  if (!deps_.hookInstaller) return;
  tracksSessions_ = deps_.hookInstaller->isInstalled();
  setSharedBool("tracksSessions", tracksSessions_);
  if (tracksSessions_ && canManageLoginItem_ && hooksNeedRepair()) setTracksSessions(true);

  sessionsObserved_ = true;
  if (deps_.observeNotification) {
    QPointer<AppController> self(this);
    deps_.observeNotification(SessionStore::kChangedNotification, [self] {
      if (!self || !self->sessionsObserved_) return;
      if (self->updateState() == UpdateState::required) return;
      if (self->deps_.requestSessionsReload) self->deps_.requestSessionsReload();
    });
  }
  if (deps_.requestSessionsReload) deps_.requestSessionsReload();
}

bool AppController::hooksNeedRepair() const {
  for (const auto& target : deps_.hookInstaller->presentTargets()) {
    nlohmann::json config;
    try {
      config = HookInstaller::readConfig(target.configURL);
    } catch (const std::exception&) {
      return true;  // unreadable counts as damaged
    }
    if (HookInstaller::installing(config, target, deps_.hookInstaller->hookCommand(target)) != config) return true;
  }
  return false;
}

void AppController::startClaudeLimits() {
  if (deps_.hookInstaller && readsClaudeLimits_ && canManageLoginItem_ &&
      AgentDetection::isInstalled(Provider::claude, deps_.home) && !deps_.hookInstaller->isStatusLineCurrent())
    setReadsClaudeLimits(true);
  limitsObserved_ = true;
  if (deps_.observeNotification) {
    QPointer<AppController> self(this);
    deps_.observeNotification(DistributedNotifications::kClaudeLimitsChanged, [self] {
      if (self && self->limitsObserved_) self->refresh();
    });
  }
}

void AppController::setTracksSessions(bool on) {
  if (!deps_.hookInstaller) return;
  try {
    if (on) deps_.hookInstaller->install();
    else deps_.hookInstaller->uninstall();
    sessionTrackingError_ = std::nullopt;
  } catch (const std::exception& error) {
    log().error(std::string("Hook change failed: ") + error.what());
    sessionTrackingError_ = std::string(error.what());
  }
  tracksSessions_ = deps_.hookInstaller->isInstalled();
  setSharedBool("tracksSessions", tracksSessions_);
  reloadWidgets(WidgetReload::kAISessionsWidget);
  QPointer<AppController> self(this);
  QMetaObject::invokeMethod(this, [self] { if (self) self->checkCodexHookTrust(); }, Qt::QueuedConnection);
}

void AppController::setReadsClaudeLimits(bool on) {
  if (!deps_.hookInstaller) return;
  try {
    if (on) deps_.hookInstaller->installStatusLine();
    else deps_.hookInstaller->uninstallStatusLine();
    claudeLimitsError_ = std::nullopt;
  } catch (const std::exception& error) {
    log().error(std::string("Status line change failed: ") + error.what());
    claudeLimitsError_ = std::string(error.what());
  }
  readsClaudeLimits_ = on;
  try {
    deps_.defaults->set("claudeStatusLineEnabled", on);
  } catch (const std::exception& error) {
    log().error(std::string("Could not store the status-line setting: ") + error.what());
  }
}

}  // namespace vesk
