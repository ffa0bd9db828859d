#pragma once
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/Agents/HookInstaller.h"
#include "Core/Agents/SessionResume.h"
#include "Core/Usage/Provider.h"
#include "Platform/Url.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Observable.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/Service.h"

namespace vesk {

class CodexSessionsResolver;
class SessionRecordsShare;
class Defaults;
class Log;

// Keeps the AI coding agents in order: the hook entries and the Claude status line in their
// configuration, which agents are installed, whether Codex trusts the hooks, the pruning of old
// session records, the main-chat resolver and the opening of session links. The agents' files
// are read, written and walked off the main thread; results are applied on it. Main thread only.
class AgentUpkeep : public QObject, public Service {
  Q_OBJECT
 public:
  using Done = std::function<void()>;

  struct Dependencies {
    Defaults* defaults = nullptr;        // the app's own settings; required
    Defaults* sharedDefaults = nullptr;  // the suite shared with the widgets; none = unavailable
    Scheduler* scheduler = nullptr;      // required; its clock dates the pruning
    std::filesystem::path home;          // where the agents are looked for
    // Whether the app runs from an install prefix, so its hook entries may be repaired.
    bool repairsHooks = false;
    HookInstaller* hookInstaller = nullptr;  // none = the app installs no hooks
    // Asks the widget host to reload the timelines of one widget kind.
    std::function<void(const std::string& kind)> reloadWidgets;
    // Calls back on the main thread whenever vesk-hook posts the named notification.
    std::function<void(const char* name, std::function<void()>)> observeNotification;
    // The coalesced reload of the sessions widget, and cancelling a pending one.
    std::function<void()> requestSessionsReload;
    std::function<void()> cancelSessionsReload;
    // A new Claude limits file: the usage is read again.
    std::function<void()> refreshUsage;
    // Codex's app server: whether a codex executable exists, and one request batch of a single
    // request, answering on the main thread with the reply line or an error description.
    std::function<bool()> codexAvailable;
    std::function<void(const std::string& method, const std::string& paramsJSON,
                       std::function<void(std::optional<std::string> reply, std::string error)>)>
        codexRequest;
    // Builds the resolver of Codex main chats on first use; none = the app keeps none.
    std::function<std::unique_ptr<CodexSessionsResolver>(std::function<void()> changed)> makeCodexSessionsResolver;
    // Opens a recorded session: its link in the agent's app, or the agent's tool resuming it;
    // none = nothing opens.
    std::function<void(const Url& url, const SessionResume& resume)> openRecordedSession;
    // The records of the session store as the rest of the app reads them; none = pruning reads
    // the store itself.
    std::shared_ptr<SessionRecordsShare> sessionRecords;
    // Where the Claude desktop app keeps its sessions; empty = its usual folder.
    std::filesystem::path claudeDesktopSessions;
  };

  explicit AgentUpkeep(Dependencies dependencies, QObject* parent = nullptr);
  ~AgentUpkeep() override;

  // Reads the hook state, repairs damaged entries, and starts listening to vesk-hook.
  void start() override;
  // Stops listening and cancels pending work.
  void stop() override;
  // While suspended the sessions widget is not reloaded and the resolver asks nothing.
  void setSuspended(bool suspended) override;

  // The upkeep after each usage refresh: installed agents, Codex's trust, pruning, main chats.
  void runPass(Done done);

  void setTracksSessions(bool on, Done done = {});
  void setReadsClaudeLimits(bool on, Done done = {});
  // Asks Codex whether it trusts our hooks and publishes the answer for the sessions widget.
  void checkCodexHookTrust(Done done = {});
  // Tells the widget host which agents are installed.
  void publishInstalledAgents();
  // Opens the agent session behind a vesk://session link; anything else is logged and ignored.
  // `done` runs on the main thread once the link was handled either way.
  void openSession(const std::string& link, Done done = {});

  bool tracksSessions() const { return tracksSessions_; }
  bool readsClaudeLimits() const { return readsClaudeLimits_; }
  bool codexHooksNeedApproval() const { return codexHooksNeedApproval_; }
  const std::optional<std::string>& sessionTrackingError() const { return sessionTrackingError_.get(); }
  const std::optional<std::string>& claudeLimitsError() const { return claudeLimitsError_.get(); }

 signals:
  void changed();  // tracking, status line, Codex approval and their errors

 private:
  struct HookState;
  void startSessionTracking(const HookState& state);
  void startClaudeLimits(const HookState& state);
  void applyTracking(bool installed, std::optional<std::string> error);
  void setCodexHooksNeedApproval(bool value);
  void pruneSessions();
  CodexSessionsResolver* codexSessionsResolver();
  void reloadWidgets(const std::string& kind);
  std::optional<bool> sharedBool(const std::string& key) const;
  void setSharedBool(const std::string& key, bool value);
  static const Log& log();

  Dependencies deps_;
  std::unique_ptr<CodexSessionsResolver> codexSessionsResolver_;
  Observable<bool> tracksSessions_;
  Observable<bool> readsClaudeLimits_;
  Observable<std::optional<std::string>> claudeLimitsError_;
  Observable<std::optional<std::string>> sessionTrackingError_;
  Observable<bool> codexHooksNeedApproval_;
  bool observing_ = false;
  bool suspended_ = false;
  bool listening_ = false;
  // Declared last: destroyed first, so no file work outlives what it applies to.
  BackgroundWork files_{"app.halvendrik.Vesk.agent-files"};
};

}  // namespace vesk
