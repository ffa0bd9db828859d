#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/OverviewModel.h"
#include "App/UpdateStatus.h"
#include "Platform/LoginItem.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Observable.h"
#include "PlatformUI/Service.h"

namespace vesk {

class AgentUpkeep;
class AlertNotifier;
class CloudAccount;
class Defaults;
class Log;
class TelegramSettings;
class UsageRefreshService;
class WebsiteMonitor;

// Runs the app's long-lived services: starts and stops them, gates them while an update is
// required, and carries the app-wide settings. Usage refreshing and agent upkeep are services
// of their own; a new monitor registers with addService(). Views see it as an OverviewModel.
// Main thread only.
class AppController : public OverviewModel {
  Q_OBJECT
 public:
  using Done = std::function<void()>;

  struct Dependencies {
    UsageRefreshService* usage = nullptr;  // required
    AgentUpkeep* agents = nullptr;         // required
    Defaults* defaults = nullptr;          // the app's own settings; required
    Defaults* sharedDefaults = nullptr;    // the suite shared with the widgets; none = unavailable
    UpdateStatusSource* updates = nullptr;  // none = the build is up to date
    // Asks the widget host to reload the timelines of one widget kind.
    std::function<void(const std::string& kind)> reloadWidgets;
    // Whether the app runs from an install prefix; gates the login item.
    std::shared_ptr<LoginItem> loginItem;  // starting the app at login
    bool canManageLoginItem = false;
    std::filesystem::path executable;
    CloudAccount* cloudAccount = nullptr;  // the cloud account; none = no cloud features
    TelegramSettings* telegram = nullptr;  // with the account
    // With the account: adopts its sites after a sign-in and forgets them after a sign-out.
    WebsiteMonitor* websiteMonitor = nullptr;
    AlertNotifier* alertNotifier = nullptr;
  };

  explicit AppController(Dependencies dependencies, QObject* parent = nullptr);
  ~AppController() override;

  // A monitor that runs while the app does and stops for a required update. Register before
  // start(); services start in the order they registered and stop in reverse.
  void addService(Service& service);

  // --- lifecycle
  void start();
  void stop();
  bool isStarted() const { return started_; }

  // Refreshes when the oldest reading is at least 120 seconds old and no update is required.
  void refreshIfOutdated(Done done = {});
  // Called when the machine or its screens wake: refreshIfOutdated() three seconds later.
  void handleWake();

  // --- cloud account (the Account tab's actions)
  CloudAccount* cloudAccount() const { return deps_.cloudAccount; }
  TelegramSettings* telegram() const { return deps_.telegram; }
  WebsiteMonitor* websiteMonitor() const { return deps_.websiteMonitor; }
  AlertNotifier* alertNotifier() const { return deps_.alertNotifier; }
  // After a sign-in that left the account signed in: merges the local sites into the account,
  // moves the Telegram values an older version kept here to the service, then loads the
  // Telegram settings.
  void didSignIn(Done done = {});
  void signOut(Done done = {});
  void deleteAccount(Done done = {});

  // --- update gate
  void applyUpdateState(bool required);
  // Asks the widget host to reload every widget's timeline.
  void reloadAllWidgets();

  // --- settings (the General settings tab)
  // Shows `on` at once; the entry is written off the main thread, then read back.
  void setLaunchAtLogin(bool on);
  void setSendsInstallCount(bool on);
  void setAsksClaudeCodeForUsage(bool on);
  // Install or remove the agents' hook entries and the Claude status line.
  void setTracksSessions(bool on);
  void setReadsClaudeLimits(bool on);
  bool readsClaudeLimits() const;
  const std::optional<std::string>& sessionTrackingError() const;
  const std::optional<std::string>& claudeLimitsError() const;
  bool canManageLoginItem() const { return canManageLoginItem_; }
  bool launchAtLogin() const { return launchAtLogin_; }
  bool sendsInstallCount() const { return sendsInstallCount_; }
  bool asksClaudeCodeForUsage() const { return asksClaudeCodeForUsage_; }

  // --- OverviewModel
  const std::optional<UsageSnapshot>& snapshot() const override;
  bool isRefreshing() const override;
  UpdateDecision::Kind updateState() const override;
  bool tracksSessions() const override;
  bool codexHooksNeedApproval() const override;
  void refresh() override;
  void overviewOpened() override;

 signals:
  void settingsChanged();  // launchAtLogin, sendsInstallCount, asksClaudeCodeForUsage

 private:
  void observeUpdates();
  void resumeCloudSession();
  void adoptWebsites(Done then);
  void forgetWebsites();
  void suspendServices();
  std::optional<bool> sharedBool(const std::string& key) const;
  void setSharedBool(const std::string& key, bool value);
  static const Log& log();

  Dependencies deps_;
  UsageRefreshService& usage_;
  AgentUpkeep& agents_;
  std::vector<Service*> services_;
  Observable<bool> launchAtLogin_;
  Observable<bool> sendsInstallCount_;
  Observable<bool> asksClaudeCodeForUsage_;
  const bool canManageLoginItem_;
  bool started_ = false;
  QMetaObject::Connection updateObserver_;
  std::uint64_t loginItemRequests_ = 0;
  BackgroundWork loginItemWork_{"app.halvendrik.Vesk.login-item"};
};

}  // namespace vesk
