#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/OverviewModel.h"
#include "App/Settings/GeneralSettings.h"
#include "App/UpdateStatus.h"
#include "Platform/LoginItem.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Observable.h"
#include "PlatformUI/Service.h"

namespace vesk {

class AgentUpkeep;
class Defaults;
class Log;
class UsageRefreshService;

// Runs the app's long-lived services: starts and stops them, holds them while an update is
// required (the update gate), and carries the app-wide settings. Every service registers with
// addService() and says how it meets the gate. Views see it as an OverviewModel. Main thread
// only.
class AppController : public OverviewModel, public GeneralSettings {
  Q_OBJECT
 public:
  using Done = std::function<void()>;

  // How a service meets the update gate.
  enum class UpdateGate {
    // Starts only while no update is required; suspended and stopped once one is (monitors,
    // the usage loop).
    stops,
    // Starts only while no update is required; once started it keeps running (the settings
    // sync, the cloud session).
    keepsRunning,
    // Starts whatever the decision and keeps running, suspended while an update is required
    // (session tracking and the Claude-limits observer).
    suspends,
    // Starts whatever the decision and is never held (the update checker).
    ignores,
  };

  struct Dependencies {
    UsageRefreshService* usage = nullptr;  // the overview's snapshot; required
    AgentUpkeep* agents = nullptr;         // the overview's agent state; required
    Defaults* defaults = nullptr;          // the app's own settings; required
    Defaults* sharedDefaults = nullptr;    // the suite shared with the widgets; none = unavailable
    UpdateStatusSource* updates = nullptr;  // its decision closes the gate; none = up to date
    // Asks the widget host to reload the timelines of one widget kind.
    std::function<void(const std::string& kind)> reloadWidgets;
    // Whether the app runs from an install prefix; gates the login item.
    std::shared_ptr<LoginItem> loginItem;  // starting the app at login
    bool canManageLoginItem = false;
    std::filesystem::path executable;
  };

  explicit AppController(Dependencies dependencies, QObject* parent = nullptr);
  ~AppController() override;

  // Register before start(). The services that start whatever the decision start first, then
  // the gate is armed, then (no update required) the others; each group in the order of
  // registration. A closing gate holds them in the order of registration too.
  void addService(Service& service, UpdateGate gate);
  // The order stop() stops the registered services in; those not named stop after them, in
  // reverse order of registration (all of them, without an order).
  void setStopOrder(std::vector<Service*> order);

  // What the app registered, for the test of its assembly: the services with their gate rules
  // in the order of registration, and the order stop() stops them in.
  struct Registration {
    Service* service;
    UpdateGate gate;
  };
  const std::vector<Registration>& services() const { return services_; }
  std::vector<Service*> stopOrder() const;

  // --- lifecycle
  void start();
  void stop();
  bool isStarted() const { return started_; }

  // Refreshes when the oldest reading is at least 120 seconds old and no update is required.
  void refreshIfOutdated(Done done = {});
  // Called when the machine or its screens wake: refreshIfOutdated() three seconds later.
  void handleWake();

  // --- update gate
  void applyUpdateState(bool required);
  // Asks the widget host to reload every widget's timeline.
  void reloadAllWidgets();

  // --- GeneralSettings: the app-wide settings
  // Shows `on` at once; the entry is written off the main thread, then read back.
  void setLaunchAtLogin(bool on) override;
  void setSendsInstallCount(bool on) override;
  void setAsksClaudeCodeForUsage(bool on) override;
  bool canManageLoginItem() const override { return canManageLoginItem_; }
  bool launchAtLogin() const override { return launchAtLogin_; }
  bool sendsInstallCount() const override { return sendsInstallCount_; }
  bool asksClaudeCodeForUsage() const override { return asksClaudeCodeForUsage_; }
  void observeGeneralSettings(QObject* receiver, std::function<void()> changed) override;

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
  void startServices(bool whateverTheDecision);
  void observeUpdates();
  void suspendServices();
  std::optional<bool> sharedBool(const std::string& key) const;
  void setSharedBool(const std::string& key, bool value);
  static const Log& log();

  Dependencies deps_;
  UsageRefreshService& usage_;
  AgentUpkeep& agents_;
  std::vector<Registration> services_;
  std::vector<Service*> stopOrder_;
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
