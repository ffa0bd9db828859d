/*
 * Keeps the app's picture of the coding agents in step with their files, and opens recorded
 * sessions. File work mostly runs through files_ in two steps: a worker step that uses copied
 * values and returns a plain result, then a step on the main thread that sets members, mirrors
 * them to the shared settings and reloads the widget. start() registers the observers and queues
 * the first look at the hooks; runPass() repeats the recurring checks. stop() and setSuspended()
 * work through flags that the callbacks test, since the observers stay registered. Changes to the
 * observed members emit changed().
 */
#include "App/Agents/AgentUpkeep.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include "App/Agents/CodexSessionsResolver.h"
#include "App/SharedSetting.h"
#include "Core/Agents/AgentDetection.h"
#include "Core/Agents/ClaudeDesktopSessions.h"
#include "Core/Agents/SessionLink.h"
#include "Core/Sessions/CodexHookTrust.h"
#include "Core/Sessions/CodexMainChats.h"
#include "Core/Sessions/SessionRecordsShare.h"
#include "Core/Sessions/SessionSettings.h"
#include "Core/Sessions/SessionStore.h"
#include "Platform/Defaults.h"
#include "Platform/DistributedNotifications.h"
#include "Platform/Log.h"
#include "Platform/WidgetReload.h"
#include "PlatformUI/MainThread.h"

namespace vesk {
namespace {

// This key lives in the app's own defaults, while the two below go to the shared settings.
constexpr const char* kClaudeStatusLineEnabled = "claudeStatusLineEnabled";
constexpr const char* kTracksSessions = "tracksSessions";
constexpr const char* kCodexHooksNeedApproval = "codexHooksNeedApproval";

// Whether the entries in an agent's file differ from what installing would write.
bool hooksNeedRepair(const HookInstaller& installer) {
  // Stops at the first target that needs work, since one is enough for a full reinstall.
  for (const auto& target : installer.presentTargets()) {
    nlohmann::json config;
    try {
      config = HookInstaller::readConfig(target.configURL);
    } catch (const std::exception&) {
      return true;  // unreadable counts as damaged
    }
    // installing() works on a copy in memory. Entries that are up to date come out equal to what
    // was read, so a difference means stale or missing entries.
    if (HookInstaller::installing(config, target, installer.hookCommand(target)) != config) return true;
  }
  return false;
}

// The outcome of a hook change made off the main thread: the error it met, if any.
std::optional<std::string> attempt(const std::function<void()>& change) {
  // Turns an exception into a value, so the worker step ends normally and the main-thread step can
  // store the text as the error.
  try {
    change();
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

// Where a session link leads, worked out off the main thread: it loads records and walks the
// Claude desktop app's session files.
struct Opening {
  std::optional<Url> url;    // none = the link is ignored
  bool removed = false;      // a finished session left the widget
  bool noCounterpart = false;  // a Claude session the desktop app does not know
  SessionResume resume;        // the session as the agent's tool resumes it
};

// Runs on a worker, so it gets its input as arguments and touches no member of AgentUpkeep. Each
// early return leaves `url` empty, which openSession treats as a link to ignore.
Opening resolveSession(const SessionLink::SessionReference& reference, const std::filesystem::path& desktopSessions,
                       const std::filesystem::path& home) {
  Opening opening;
  if (!SessionStore::directory()) return opening;
  const auto session = SessionStore::load(reference.provider, reference.sessionID);
  if (!session) return opening;
  // The folder is looked up here because it reads the agent's files, which the main thread should
  // not wait for.
  opening.resume = {reference.provider, reference.sessionID,
                    SessionResume::folderOf(reference.provider, reference.sessionID, home)};
  if (reference.provider == Provider::codex) {
    // A Codex session that is not a known main chat is never opened.
    if (!CodexMainChatsStore::load().threadIDs.count(reference.sessionID)) return opening;
    opening.url = SessionLink::codexURL(reference.sessionID);
  } else {
    // An empty path selects the default root of the desktop app's sessions.
    const auto root = desktopSessions.empty() ? ClaudeDesktopSessions::defaultRoot() : desktopSessions;
    if (auto desktopID = ClaudeDesktopSessions::desktopID(reference.sessionID, root)) {
      opening.url = SessionLink::claudeURL(*desktopID);
    } else {
      opening.noCounterpart = true;
      // The bare link opens the app without naming a session. The flag lets the main-thread step
      // log this.
      opening.url = Url::parse("claude://");
    }
  }
  // The URL is tested first, so a finished session that leads nowhere keeps its record.
  if (opening.url && session->state == AgentSession::State::done) {
    // A finished session leaves the widget once it has been opened.
    SessionStore::apply(SessionTransition::remove(), reference.provider, reference.sessionID);
    // Only noted here; the widget is reloaded later on the main thread.
    opening.removed = true;
  }
  return opening;
}

}  // namespace

// What start() reads from the agents' files.
struct AgentUpkeep::HookState {
  bool installed = false;
  // Can be true only when the hooks are installed and repairs are allowed.
  bool needsRepair = false;
  // Stays false when the status line was not checked at all, so false does not prove that it is
  // present.
  bool statusLineMissing = false;
};

// Needs no object, so worker steps can log without holding one. C++ guarantees that the local
// static is built once even when threads meet here.
const Log& AgentUpkeep::log() {
  static const Log shared("app");
  return shared;
}

// Tracking starts as false and is corrected once start() has read the files. Reading the limits
// counts as on until a choice is stored. deps_ has to be initialised before the members that read
// it, and C++ follows the order of declaration in the class, not the order of this list.
AgentUpkeep::AgentUpkeep(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      tracksSessions_(false, [this] { emit changed(); }),
      readsClaudeLimits_(deps_.defaults->boolValue(kClaudeStatusLineEnabled).value_or(true), [this] { emit changed(); }),
      claudeLimitsError_(std::nullopt, [this] { emit changed(); }),
      sessionTrackingError_(std::nullopt, [this] { emit changed(); }),
      codexHooksNeedApproval_(sharedBool(kCodexHooksNeedApproval).value_or(false), [this] { emit changed(); }) {}

AgentUpkeep::~AgentUpkeep() = default;

// ---------------------------------------------------------------- lifecycle

void AgentUpkeep::start() {
  publishInstalledAgents();
  if (deps_.hookInstaller) {
    // Set before the hook files have been read, so a change that arrives meanwhile is already
    // followed.
    observing_ = true;
    if (deps_.observeNotification) {
      QPointer<AgentUpkeep> self(this);
      deps_.observeNotification(SessionStore::kChangedNotification, [self] {
        if (!self || !self->observing_ || self->suspended_) return;
        if (self->deps_.requestSessionsReload) self->deps_.requestSessionsReload();
        if (auto* resolver = self->codexSessionsResolver()) resolver->requestRefresh(false);
      });
    }
    // The worker gets the pointer and plain flags instead of reading members from its thread. The
    // installer must therefore outlive the queued work.
    const HookInstaller* installer = deps_.hookInstaller;
    const bool repairs = deps_.repairsHooks;
    const bool checkStatusLine = readsClaudeLimits_ && repairs && AgentDetection::isInstalled(Provider::claude, deps_.home);
    files_.run(
        this,
        [installer, repairs, checkStatusLine](std::stop_token) {
          HookState state;
          state.installed = installer->isInstalled();
          // The order of the tests matters: the files are compared only when hooks are installed
          // and may be repaired. Without hooks the result is false, so start() does not install
          // them unasked.
          state.needsRepair = state.installed && repairs && hooksNeedRepair(*installer);
          state.statusLineMissing = checkStatusLine && !installer->isStatusLineCurrent();
          return state;
        },
        [this](HookState state) {
          startSessionTracking(state);
          startClaudeLimits(state);
        });
  }
  // Outside the installer check, so usage refreshes on new limits even without hook management.
  listening_ = true;
  if (deps_.observeNotification) {
    QPointer<AgentUpkeep> self(this);
    deps_.observeNotification(DistributedNotifications::kClaudeLimitsChanged, [self] {
      if (self && self->listening_ && self->deps_.refreshUsage) self->deps_.refreshUsage();
    });
  }
}

void AgentUpkeep::startSessionTracking(const HookState& state) {
  // What is on disk wins over the value stored earlier, and the shared copy is brought into line.
  tracksSessions_ = state.installed;
  setSharedBool(kTracksSessions, tracksSessions_);
  // Queues a second file job and returns at once. applyTracking sets the state again when that job
  // is done.
  if (state.needsRepair) setTracksSessions(true);
  // Suspension may have begun while the files were being read, so it is tested here and not only
  // in the observer.
  if (deps_.requestSessionsReload && !suspended_) deps_.requestSessionsReload();
  if (auto* resolver = codexSessionsResolver(); resolver && !suspended_) resolver->requestRefresh(true);
}

void AgentUpkeep::startClaudeLimits(const HookState& state) {
  if (state.statusLineMissing) setReadsClaudeLimits(true);
}

// Uses the member and not codexSessionsResolver(), which would create a resolver just to cancel
// it. Clearing the flags silences the observers.
void AgentUpkeep::stop() {
  if (deps_.cancelSessionsReload) deps_.cancelSessionsReload();
  if (codexSessionsResolver_) codexSessionsResolver_->cancel();
  observing_ = false;
  listening_ = false;
}

// Suspending cancels pending work. Resuming only lowers the flag: the next notification or pass
// brings the list up to date.
void AgentUpkeep::setSuspended(bool suspended) {
  suspended_ = suspended;
  if (!suspended) return;
  if (deps_.cancelSessionsReload) deps_.cancelSessionsReload();
  if (codexSessionsResolver_) codexSessionsResolver_->cancel();
}

// Pruning and the refresh wait for the trust check, which may take a round trip to Codex. `done`
// runs once pruning has been queued, not when it has finished, and it runs even if this object has
// gone meanwhile.
void AgentUpkeep::runPass(Done done) {
  publishInstalledAgents();
  QPointer<AgentUpkeep> self(this);
  checkCodexHookTrust([self, done = std::move(done)] {
    if (self) {
      self->pruneSessions();
      if (auto* resolver = self->codexSessionsResolver()) resolver->requestRefresh(true);
    }
    if (done) done();
  });
}

// ---------------------------------------------------------------- installed agents and trust

void AgentUpkeep::publishInstalledAgents() {
  if (!deps_.sharedDefaults) return;
  std::set<Provider> installed;
  for (Provider provider : kAllProviders)
    if (AgentDetection::isInstalled(provider, deps_.home)) installed.insert(provider);
  // If {claude} is stored and both agents are found, the sets differ and the new one is written.
  // Equal sets end here, which keeps repeated passes from reloading the widget.
  if (installed == SessionSettings::installedProviders(*deps_.sharedDefaults)) return;
  try {
    SessionSettings::setInstalledProviders(*deps_.sharedDefaults, installed);
  } catch (const std::exception& error) {
    log().error(std::string("Could not publish the installed agents: ") + error.what());
    // No reload after a failed write, as there may be nothing new for the widget to read.
    return;
  }
  reloadWidgets(WidgetReload::kAISessionsWidget);
}

void AgentUpkeep::checkCodexHookTrust(Done done) {
  auto finish = [done = std::move(done)] {
    if (done) done();
  };
  // Clears a warning that no longer applies. Without a codexAvailable callback the check goes on
  // as if Codex were there.
  if (!tracksSessions_ || (deps_.codexAvailable && !deps_.codexAvailable())) {
    setCodexHooksNeedApproval(false);
    return finish();
  }
  if (!deps_.codexRequest) return finish();
  std::string params;
  try {
    // The home folder is the one entry in the list, as in {"cwds":["/home/ann"]}.
    params = nlohmann::json{{"cwds", nlohmann::json::array({deps_.home.string()})}}.dump();
  } catch (const nlohmann::json::exception&) {
    return finish();  // a home path that is not valid UTF-8
  }
  // Guards against a reply that arrives after destruction. `finish` is captured by value and works
  // without the object.
  QPointer<AgentUpkeep> self(this);
  deps_.codexRequest("hooks/list", params, [self, finish](std::optional<std::string> reply, std::string error) {
    if (self) {
      if (!reply) {
        log().error("Codex hook trust check failed: " + error);
      } else if (auto untrusted = CodexHookTrust::untrustedHelperHooks(*reply)) {
        // Only a reply that yields a count changes the flag; a failed request or an unreadable
        // answer keeps the last known state.
        self->setCodexHooksNeedApproval(*untrusted > 0);
      }
    }
    finish();
  });
}

void AgentUpkeep::setCodexHooksNeedApproval(bool value) {
  // Without the shared suite a false value counts as stored and a true one does not.
  const bool stored = deps_.sharedDefaults ? sharedBool(kCodexHooksNeedApproval) == value : !value;
  // A key that was never stored gives no value, which equals neither true nor false, so the first
  // call writes even when the member is already false. Without shared settings, true does not
  // return early and reloads the widget at each call.
  if (value == codexHooksNeedApproval_ && stored) return;
  codexHooksNeedApproval_ = value;
  setSharedBool(kCodexHooksNeedApproval, value);
  reloadWidgets(WidgetReload::kAISessionsWidget);
}

// ---------------------------------------------------------------- session records

void AgentUpkeep::pruneSessions() {
  // The time is read before the job is queued, so the worker does not touch the scheduler.
  const auto now = deps_.scheduler->clock().now();
  // Captures the records but not this object, and has no second step, so the job does not depend
  // on the object's lifetime.
  files_.run([now, records = deps_.sessionRecords](std::stop_token) {
    try {
      if (!records) return SessionStore::prune(now);
      // `listed` owns the list whose bare pointer prune() receives, so it must stay in scope until
      // that call returns.
      const auto listed = records->records();
      SessionStore::prune(now, listed.get());
    } catch (const std::exception& error) {
      log().error(std::string("Session pruning failed: ") + error.what());
    }
  });
}

// Created on first need and then reused. Null without a factory, so each caller tests the result.
CodexSessionsResolver* AgentUpkeep::codexSessionsResolver() {
  if (!codexSessionsResolver_ && deps_.makeCodexSessionsResolver) {
    QPointer<AgentUpkeep> self(this);
    codexSessionsResolver_ = deps_.makeCodexSessionsResolver([self] {
      if (self && self->deps_.requestSessionsReload) self->deps_.requestSessionsReload();
    });
  }
  return codexSessionsResolver_.get();
}

void AgentUpkeep::openSession(const std::string& link, Done done) {
  auto finish = [done = std::move(done)] {
    if (done) done();
  };
  const auto reference = SessionLink::parse(link);
  if (!reference || !SessionStore::isValidSessionID(reference->sessionID)) {
    log().error("Ignored session link " + Log::secret(link));
    // Posted instead of called directly, so `done` arrives after openSession has returned, just as
    // it does when a file job is run.
    return MainThread::post(this, finish);
  }
  files_.run(
      this,
      [reference = *reference, desktopSessions = deps_.claudeDesktopSessions, home = deps_.home](std::stop_token) {
        try {
          return resolveSession(reference, desktopSessions, home);
        } catch (const std::exception& error) {
          log().error(std::string("Could not open a session: ") + error.what());
          // An empty result takes the same way as an unknown session: it is logged as ignored, and
          // `done` still runs.
          return Opening{};
        }
      },
      [this, link, finish](Opening opening) {
        if (!opening.url) {
          log().error("Ignored session link " + Log::secret(link));
          return finish();
        }
        if (opening.noCounterpart) log().info("Claude session has no desktop counterpart, opening the app");
        // The record was already removed on the worker, so the reload finds the list without it.
        if (opening.removed) reloadWidgets(WidgetReload::kAISessionsWidget);
        if (deps_.openRecordedSession) deps_.openRecordedSession(*opening.url, opening.resume);
        finish();
      });
}

// ---------------------------------------------------------------- hooks and the status line

void AgentUpkeep::setTracksSessions(bool on, Done done) {
  if (!deps_.hookInstaller) return;
  const HookInstaller* installer = deps_.hookInstaller;
  files_.run(
      this,
      [installer, on](std::stop_token) {
        auto error = attempt([&] { on ? installer->install() : installer->uninstall(); });
        // Asked after the change whether or not it failed, so the pair holds the real state
        // together with the error.
        return std::pair(installer->isInstalled(), std::move(error));
      },
      [this, done = std::move(done)](std::pair<bool, std::optional<std::string>> result) {
        applyTracking(result.first, std::move(result.second));
        if (done) done();
      });
}

// If uninstalling fails and the hooks are still there, `installed` is true, so tracking shows as
// on again with the error beside it. A success clears an earlier error.
void AgentUpkeep::applyTracking(bool installed, std::optional<std::string> error) {
  if (error) log().error("Hook change failed: " + *error);
  sessionTrackingError_ = std::move(error);
  tracksSessions_ = installed;
  setSharedBool(kTracksSessions, tracksSessions_);
  reloadWidgets(WidgetReload::kAISessionsWidget);
  // Posted so that the `done` of setTracksSessions runs first. The check also needs
  // tracksSessions_ as set above, because it clears the warning when tracking is off.
  MainThread::post(this, [this] { checkCodexHookTrust(); });
}

void AgentUpkeep::setReadsClaudeLimits(bool on, Done done) {
  if (!deps_.hookInstaller) return;
  const HookInstaller* installer = deps_.hookInstaller;
  files_.run(
      this,
      [installer, on](std::stop_token) {
        // Returns only the error: the main-thread step keeps the requested value and does not ask
        // for the state on disk.
        return attempt([&] { on ? installer->installStatusLine() : installer->uninstallStatusLine(); });
      },
      [this, on, done = std::move(done)](std::optional<std::string> error) {
        if (error) log().error("Status line change failed: " + *error);
        claudeLimitsError_ = std::move(error);
        // Holds the wish, not the outcome. After a failed install it stays true, so a later
        // start() that may repair finds the status line missing and tries again; false is not
        // retried, because start() then skips the check.
        readsClaudeLimits_ = on;
        try {
          deps_.defaults->set(kClaudeStatusLineEnabled, on);
        } catch (const std::exception& failure) {
          // The choice still holds in memory, but the next launch reads whatever was stored
          // before.
          log().error(std::string("Could not store the status-line setting: ") + failure.what());
        }
        if (done) done();
      });
}

// ---------------------------------------------------------------- helpers

void AgentUpkeep::reloadWidgets(const std::string& kind) {
  if (deps_.reloadWidgets) deps_.reloadWidgets(kind);
}

// No value is distinct from false; the constructor turns it into false, while
// setCodexHooksNeedApproval relies on the difference.
std::optional<bool> AgentUpkeep::sharedBool(const std::string& key) const {
  return SharedSetting::boolValue(deps_.sharedDefaults, key);
}

void AgentUpkeep::setSharedBool(const std::string& key, bool value) {
  SharedSetting::setBool(deps_.sharedDefaults, key, value, log());
}

}  // namespace vesk
