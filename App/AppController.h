#pragma once
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Agents/HookInstaller.h"
#include "App/System/SystemMonitor.h"
#include "App/UpdateStatus.h"
#include "Core/Usage/Provider.h"
#include "Core/Usage/UsageSnapshot.h"
#include "Platform/Defaults.h"
#include "Platform/Url.h"
#include "PlatformUI/Observable.h"
#include "PlatformUI/PeriodicTask.h"
#include "PlatformUI/Scheduler.h"

namespace vesk {

class CodexSessionsResolver;
class ConnectionWatchdog;
class Log;
class LinkStateSource;

// The application's spine: owns the long-lived services, keeps the last usage snapshot for the
// views, runs the 120-second refresh loop, refreshes after wake-ups, gates monitoring while an
// update is required, keeps the agents' hook entries in order and carries the app-wide
// settings. Main thread only.
class AppController : public QObject {
  Q_OBJECT
 public:
  using Done = std::function<void()>;
  // One pass of the usage refresher: calls back with the new snapshot, or none when the
  // refresher was busy or had nothing to do.
  using UsageRefresh = std::function<void(std::function<void(std::optional<UsageSnapshot>)>)>;

  static constexpr std::chrono::seconds kRefreshInterval{120};
  static constexpr std::chrono::seconds kWakeDelay{3};

  // What the controller is built with. Absent functions are services the app does not have.
  struct Dependencies {
    Defaults* defaults = nullptr;        // the app's own settings
    Defaults* sharedDefaults = nullptr;  // the suite shared with the widgets; none = unavailable
    Scheduler* scheduler = nullptr;
    UsageRefresh refreshUsage;
    std::function<std::optional<UsageSnapshot>()> loadSnapshot;
    // Asks the widget host to reload the timelines of one widget kind.
    std::function<void(const std::string& kind)> reloadWidgets;
    // Whether the app runs from an install prefix; gates the login item and hook repair.
    bool canManageLoginItem = false;
    std::filesystem::path executable;
    // Codex's app server: whether a codex executable exists, and one request batch of a single
    // request, answering with the reply line or an error description.
    std::function<bool()> codexAvailable;
    std::function<void(const std::string& method, const std::string& paramsJSON,
                       std::function<void(std::optional<std::string> reply, std::string error)>)>
        codexRequest;
    std::filesystem::path home;  // the user's home folder, where the agents are looked for
    HookInstaller* hookInstaller = nullptr;
    // Calls back on the main thread whenever vesk-hook posts the named notification.
    std::function<void(const char* name, std::function<void()>)> observeNotification;
    // The coalesced reload of the sessions widget, and cancelling a pending one.
    std::function<void()> requestSessionsReload;
    std::function<void()> cancelSessionsReload;
    std::unique_ptr<SystemMonitor> systemMonitor;
    // Builds the resolver of Codex main chats on first use; none = the app keeps none.
    std::function<std::unique_ptr<CodexSessionsResolver>(std::function<void()> changed)> makeCodexSessionsResolver;
    // Opens an agent-app link once the agent's app runs (AgentLauncher); none = nothing opens.
    std::function<void(const Url& url, Provider provider)> openAgentLink;
    // Where the Claude desktop app keeps its sessions; empty = its usual folder.
    std::filesystem::path claudeDesktopSessions;
  };

  explicit AppController(Dependencies dependencies, QObject* parent = nullptr);
  ~AppController() override;

  // --- lifecycle
  void start();
  void stop();
  bool isStarted() const { return started_; }

  // --- usage refresh
  // One refresh through the refresher, as a single flight: a call while one runs asks for one
  // more pass and returns at once. `done` runs when this call has returned.
  void refresh(Done done = {});
  // Refreshes when the oldest reading is at least 120 seconds old and no update is required.
  void refreshIfOutdated(Done done = {});
  // Called when the machine or its screens wake: refreshIfOutdated() three seconds later.
  void handleWake();

  // --- agent upkeep
  void setTracksSessions(bool on);
  void setReadsClaudeLimits(bool on);
  // Asks Codex whether it trusts our hooks and publishes the answer for the sessions widget.
  void checkCodexHookTrust(Done done = {});
  // Tells the widget host which agents are installed.
  void publishInstalledAgents();
  // Opens the agent session behind a vesk://session link; anything else is logged and ignored.
  void openSession(const std::string& link);

  // --- update gate
  UpdateState updateState() const;
  void applyUpdateState(bool required);

  // --- settings (the General settings tab)
  void setLaunchAtLogin(bool on);
  void setSendsInstallCount(bool on);
  void setAsksClaudeCodeForUsage(bool on);
  bool canManageLoginItem() const { return canManageLoginItem_; }

  // --- observable state
  const std::optional<UsageSnapshot>& snapshot() const { return snapshot_.get(); }
  bool isRefreshing() const { return isRefreshing_; }
  bool launchAtLogin() const { return launchAtLogin_; }
  bool sendsInstallCount() const { return sendsInstallCount_; }
  bool asksClaudeCodeForUsage() const { return asksClaudeCodeForUsage_; }
  bool tracksSessions() const { return tracksSessions_; }
  bool readsClaudeLimits() const { return readsClaudeLimits_; }
  bool codexHooksNeedApproval() const { return codexHooksNeedApproval_; }
  const std::optional<std::string>& sessionTrackingError() const { return sessionTrackingError_.get(); }
  const std::optional<std::string>& claudeLimitsError() const { return claudeLimitsError_.get(); }

  // --- services
  SystemMonitor* systemMonitor() const { return deps_.systemMonitor.get(); }
  // Built with the system monitor; none without one.
  ConnectionWatchdog* connectionWatchdog() const { return connectionWatchdog_.get(); }
  // Joins later; none until the app has one (the connection watchdog, the disk-history and
  // website monitors, the cloud account and the settings sync join the same way).
  UpdateStatusSource* updateChecker = nullptr;

 signals:
  void snapshotChanged();
  void refreshingChanged();
  void settingsChanged();    // launchAtLogin, sendsInstallCount, asksClaudeCodeForUsage
  void agentStateChanged();  // tracking, status line, Codex approval and their errors
  void updateStateChanged();

 private:
  void refreshPass(Done done);
  void runLoopPass(Done done);
  void observeUpdates();
  void setCodexHooksNeedApproval(bool value);
  void pruneSessions();
  void startSessionTracking();
  void startClaudeLimits();
  bool hooksNeedRepair() const;
  void stopMonitoring();
  void reloadAllWidgets();
  void reloadWidgets(const std::string& kind);
  std::optional<bool> sharedBool(const std::string& key) const;
  CodexSessionsResolver* codexSessionsResolver();
  std::optional<Url> agentURL(Provider provider, const std::string& sessionID) const;
  void setSharedBool(const std::string& key, bool value);

  Dependencies deps_;
  const Log& log() const;
  std::unique_ptr<LinkStateSource> monitorLink_;
  std::unique_ptr<ConnectionWatchdog> connectionWatchdog_;
  std::unique_ptr<CodexSessionsResolver> codexSessionsResolver_;

  Observable<std::optional<UsageSnapshot>> snapshot_;
  Observable<bool> isRefreshing_;
  Observable<bool> launchAtLogin_;
  Observable<bool> tracksSessions_;
  Observable<bool> readsClaudeLimits_;
  Observable<std::optional<std::string>> claudeLimitsError_;
  Observable<std::optional<std::string>> sessionTrackingError_;
  Observable<bool> codexHooksNeedApproval_;
  Observable<bool> sendsInstallCount_;
  Observable<bool> asksClaudeCodeForUsage_;

  const bool canManageLoginItem_;
  bool started_ = false;
  bool refreshRequested_ = false;
  bool observingWake_ = false;
  bool sessionsObserved_ = false;
  bool limitsObserved_ = false;
  std::unique_ptr<PeriodicTask> refreshLoop_;
  std::list<std::unique_ptr<Scheduler::Timer>> wakeTimers_;
  QMetaObject::Connection updateObserver_;
};

}  // namespace vesk
