#pragma once
// Before any Qt header: the reloader has a member named like Qt's `signals` keyword.
#include "App/Agents/SessionsWidgetReloader.h"
//
#include <functional>
#include <memory>
#include <string>

#include "App/Settings/SettingsPage.h"

namespace vesk {

class AgentLauncher;
class AgentUpkeep;
class BackgroundWork;
class DistributedNotificationObserver;
class HookInstaller;
class SessionRecordsShare;
struct AppEnvironment;

// The AI coding agents in the app: their hooks and status line, the sessions widget, Codex's
// app server and the agents' own apps and links. Built once by the app.
class AgentsFeature {
 public:
  // `refreshUsage` reads the usage again when Claude Code writes new limits.
  AgentsFeature(const AppEnvironment& environment, std::function<void()> refreshUsage);
  ~AgentsFeature();

  AgentUpkeep& upkeep() { return *upkeep_; }
  const std::shared_ptr<AgentLauncher>& launcher() const { return launcher_; }

  // A vesk://new link opens a new session in its agent; any other link opens the session it
  // names.
  void openLink(const std::string& link);
  // Ends a request to Codex's app server still running (its child process with it).
  void cancelCodexRequests();

  // The General tab's session tracking and Claude-limits rows.
  SettingsRows sessionTrackingRows();
  SettingsRows claudeLimitsRows();

  // The session records the sessions widget's reload, the main-chat resolver and the pruning
  // share; each read's records are let go a minute after it.
  SessionRecordsShare& sessionRecords() { return *sessionRecords_; }

 private:
  struct RecordsRelease;
  std::shared_ptr<RecordsRelease> recordsRelease_;       // before the share, which calls on it
  std::shared_ptr<SessionRecordsShare> sessionRecords_;  // read at most once for all, see its class
  std::shared_ptr<AgentLauncher> launcher_;
  std::unique_ptr<BackgroundWork> codexRequests_;
  std::unique_ptr<HookInstaller> hookInstaller_;
  std::unique_ptr<SessionsWidgetReloader> sessionsReloader_;
  std::unique_ptr<DistributedNotificationObserver> notifications_;
  std::unique_ptr<AgentUpkeep> upkeep_;
};

}  // namespace vesk
