// The controller's upkeep of the AI coding agents: which are installed, whether Codex trusts
// our hooks, and the pruning of old session records.
#include <nlohmann/json.hpp>

#include "App/AppController.h"
#include "App/Agents/CodexSessionsResolver.h"
#include "Core/Agents/AgentDetection.h"
#include "Core/Agents/ClaudeDesktopSessions.h"
#include "Core/Agents/SessionLink.h"
#include "Core/Sessions/CodexMainChats.h"
#include "Core/Sessions/CodexHookTrust.h"
#include "Core/Sessions/SessionSettings.h"
#include "Core/Sessions/SessionStore.h"
#include "Platform/DistributedNotifications.h"
#include "Platform/Log.h"
#include "Platform/WidgetReload.h"
#include "PlatformUI/MainThread.h"

namespace vesk {

// Builds the set anew on each call and compares it with the stored one, so a call that finds no
// change neither writes nor reloads the widget.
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
    // Leaving here skips the reload, as the stored set is not known to have changed.
    return;
  }
  reloadWidgets(WidgetReload::kAISessionsWidget);
}

// Each way out goes through finish, so a caller can chain work on `done` whatever the outcome.
// Once a request is sent, `done` waits for its reply.
void AppController::checkCodexHookTrust(Done done) {
  auto finish = [done = std::move(done)] {
    if (done) done();
  };
  // Without tracking or without Codex there is nothing to approve, so an old warning is cleared. A
  // missing codexAvailable counts as available.
  if (!tracksSessions_ || (deps_.codexAvailable && !deps_.codexAvailable())) {
    setCodexHooksNeedApproval(false);
    return finish();
  }
  if (!deps_.codexRequest) return finish();
  std::string params;
  try {
    // For a home of /home/ann this gives {"cwds":["/home/ann"]}. It is dump() that throws on
    // invalid UTF-8, so it has to stay inside the try.
    params = nlohmann::json{{"cwds", nlohmann::json::array({deps_.home.string()})}}.dump();
  } catch (const nlohmann::json::exception&) {
    return finish();  // a home path that is not valid UTF-8
  }
  // The reply may come after the controller is gone. The pointer is then null and only finish
  // runs, which owns its copy of `done`.
  QPointer<AppController> self(this);
  deps_.codexRequest("hooks/list", params,
                     [self, finish](std::optional<std::string> reply, std::string error) {
                       if (self) {
                         if (!reply) {
                           self->log().error("Codex hook trust check failed: " + error);
                         } else if (auto untrusted = CodexHookTrust::untrustedHelperHooks(*reply)) {
                           // A count of 0 clears the warning and 2 sets it. A failed request or a
                           // reply that yields no count leaves the former value standing.
                           self->setCodexHooksNeedApproval(*untrusted > 0);
                         }
                       }
                       finish();
                     });
}

void AppController::setCodexHooksNeedApproval(bool value) {
  // Without the shared suite a false value counts as stored and a true one does not.
  const bool stored = deps_.sharedDefaults ? sharedBool("codexHooksNeedApproval") == value : !value;
  // Both the member and the stored value must agree before the write is skipped; a member that
  // matches a differing store still leads to a write.
  if (value == codexHooksNeedApproval_ && stored) return;
  codexHooksNeedApproval_ = value;
  setSharedBool("codexHooksNeedApproval", value);
  reloadWidgets(WidgetReload::kAISessionsWidget);
}

void AppController::pruneSessions() { SessionStore::prune(deps_.scheduler->clock().now()); }

// The installed agents are published before the installer is looked at, so that happens even where
// hooks cannot be managed.
void AppController::startSessionTracking() {
  publishInstalledAgents();
  if (!deps_.hookInstaller) return;
  // The hooks found on disk decide, and the shared value is overwritten to match them.
  tracksSessions_ = deps_.hookInstaller->isInstalled();
  setSharedBool("tracksSessions", tracksSessions_);
  // Repair applies only to hooks that are already installed, so it cannot switch tracking on for
  // someone who turned it off.
  if (tracksSessions_ && canManageLoginItem_ && hooksNeedRepair()) setTracksSessions(true);

  sessionsObserved_ = true;
  if (deps_.observeNotification) {
    QPointer<AppController> self(this);
    deps_.observeNotification(SessionStore::kChangedNotification, [self] {
      // The observer can outlive the controller or the period of observing, so it tests both.
      // While an update is required, changes are not followed.
      if (!self || !self->sessionsObserved_) return;
      if (self->updateState() == UpdateState::required) return;
      if (self->deps_.requestSessionsReload) self->deps_.requestSessionsReload();
      if (auto* resolver = self->codexSessionsResolver()) resolver->requestRefresh(false);
    });
  }
  // The observer reports only later changes, so the records already present are loaded once here.
  if (deps_.requestSessionsReload) deps_.requestSessionsReload();
  if (auto* resolver = codexSessionsResolver()) resolver->requestRefresh(true);
}

// Makes the resolver on first use and keeps it. The result is null when no factory was supplied,
// so callers test it.
CodexSessionsResolver* AppController::codexSessionsResolver() {
  if (!codexSessionsResolver_ && deps_.makeCodexSessionsResolver) {
    QPointer<AppController> self(this);
    codexSessionsResolver_ = deps_.makeCodexSessionsResolver([self] {
      if (self && self->deps_.requestSessionsReload) self->deps_.requestSessionsReload();
    });
  }
  return codexSessionsResolver_.get();
}

// The id is validated before it is used to load a record. The URL is worked out before the record
// is touched, so a session that cannot be opened keeps its place in the widget.
void AppController::openSession(const std::string& link) {
  auto ignore = [&] { log().error("Ignored session link " + Log::secret(link)); };
  const auto reference = SessionLink::parse(link);
  if (!reference || !SessionStore::isValidSessionID(reference->sessionID) || !SessionStore::directory()) return ignore();
  const auto session = SessionStore::load(reference->provider, reference->sessionID);
  if (!session) return ignore();
  const auto url = agentURL(reference->provider, reference->sessionID);
  if (!url) return ignore();
  if (session->state == AgentSession::State::done) {
    // A finished session leaves the widget once it has been opened.
    SessionStore::apply(SessionTransition::remove(), reference->provider, reference->sessionID);
    reloadWidgets(WidgetReload::kAISessionsWidget);
  }
  if (deps_.openAgentLink) deps_.openAgentLink(*url, reference->provider);
}

std::optional<Url> AppController::agentURL(Provider provider, const std::string& sessionID) const {
  if (provider == Provider::codex) {
    // A Codex session that is not a known main chat is never opened.
    if (!SessionStore::isValidSessionID(sessionID) || !CodexMainChatsStore::load().threadIDs.count(sessionID))
      return std::nullopt;
    return SessionLink::codexURL(sessionID);
  }
  // An empty path in the dependencies selects the default root.
  const auto root =
      deps_.claudeDesktopSessions.empty() ? ClaudeDesktopSessions::defaultRoot() : deps_.claudeDesktopSessions;
  // Claude's link carries the desktop app's own id, which is looked up from the session id.
  // Without one, the bare link names no session and just opens the app.
  if (auto desktopID = ClaudeDesktopSessions::desktopID(sessionID, root)) return SessionLink::claudeURL(*desktopID);
  log().info("Claude session has no desktop counterpart, opening the app");
  return Url::parse("claude://");
}

// Works out in memory what installing would write and compares it with the file: current entries
// come out unchanged, and the first difference settles the answer. The installer must be present,
// which startSessionTracking checks first.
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
  // Set outside the installer check, so limit changes refresh the display even when the status
  // line is not managed here.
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
  // Read back from disk instead of taken from `on`. If uninstalling throws and the hooks remain,
  // this stays true and the error is kept beside it.
  tracksSessions_ = deps_.hookInstaller->isInstalled();
  setSharedBool("tracksSessions", tracksSessions_);
  reloadWidgets(WidgetReload::kAISessionsWidget);
  MainThread::post(this, [this] { checkCodexHookTrust(); });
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
  // Unlike tracking, this keeps the wish even when the change failed. With `on` true and a failed
  // install, the next startClaudeLimits finds the status line out of date and tries again.
  readsClaudeLimits_ = on;
  try {
    deps_.defaults->set("claudeStatusLineEnabled", on);
  } catch (const std::exception& error) {
    log().error(std::string("Could not store the status-line setting: ") + error.what());
  }
}

}  // namespace vesk
