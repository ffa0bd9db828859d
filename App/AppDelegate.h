#pragma once
#include <QObject>
#include <QStringList>

#include <memory>

#include "Platform/Clock.h"

namespace vesk {

class AccountWebsiteCloud;
class AgentLauncher;
class AlertNotifier;
class AgentUpkeep;
class BackgroundWork;
class CloudAccount;
class TelegramSettings;
class WebAuthenticationSession;
class AppController;
class ConnectionWatchdog;
class AlertNotifier;
class Notifier;
class DiskGrowthSettings;
class LiveSyncedSettings;
class SettingsSync;
class SettingsWindowController;
class CloudAccountModel;
class CloudTelegramModel;
class UpdatesFeature;
class DesktopApplicationCatalog;
class DistributedNotificationObserver;
class HookInstaller;
class MotionPreference;
class NetworkProbe;
class RunningPrograms;
class ScreenWatcher;
class SessionSignalBus;
class SessionsWidgetReloader;
class StatusItemController;
class SystemMonitor;
class SystemMonitorDetailSource;
class SystemMonitorLink;
class SystemStatusItems;
class UsageRefresher;
class UsageRefreshService;
class WebsiteMonitor;
class WidgetRetirement;
class Workspace;

// Starts the app's objects, answers the desktop's events (links, a second launch, quit) and
// stops everything in order at the end. Main thread only.
class AppDelegate : public QObject {
  Q_OBJECT
 public:
  explicit AppDelegate(QObject* parent = nullptr);
  ~AppDelegate() override;

  // Once the event loop runs: retires a stale widget host, creates the tray items and starts
  // the controller.
  void applicationDidFinishLaunching();
  // A second launch or the desktop handed over links (none: the user started Vesk again, which
  // refreshes the usage limits).
  void open(const QStringList& urls);
  // Whether the app may quit now; false while cleanup moves files.
  bool applicationShouldTerminate();
  // Just before the process ends.
  void applicationWillTerminate();

  AppController& controller() { return *controller_; }
  // The browser step of Sign in with Apple; its callback links arrive through open().
  WebAuthenticationSession& appleSignIn() { return *appleSignIn_; }

  // The build number of this version: major * 10000 + minor * 100 + patch.
  static long long currentBuild();

 private:
  // The widget host starts at login by an autostart entry of its own, which the installed app
  // puts in place when there is none; a user's change to it is kept.
  void installWidgetHostAutostart();

  // Declared before the controller, which uses them until it is destroyed.
  std::shared_ptr<const Clock> clock_ = std::make_shared<SystemClock>();
  std::shared_ptr<Notifier> notifier_;
  std::shared_ptr<DesktopApplicationCatalog> applications_;
  std::shared_ptr<Workspace> workspace_;
  std::shared_ptr<AgentLauncher> launcher_;
  std::shared_ptr<SessionSignalBus> signals_;
  std::shared_ptr<UsageRefresher> refresher_;
  std::unique_ptr<BackgroundWork> codexRequests_;
  std::unique_ptr<BackgroundWork> startupFiles_;
  std::unique_ptr<HookInstaller> hookInstaller_;
  std::unique_ptr<SessionsWidgetReloader> sessionsReloader_;
  std::unique_ptr<DistributedNotificationObserver> notifications_;
  std::unique_ptr<SystemMonitor> systemMonitor_;
  std::unique_ptr<SystemMonitorLink> monitorLink_;
  std::shared_ptr<NetworkProbe> probe_;
  std::unique_ptr<ConnectionWatchdog> connectionWatchdog_;
  std::unique_ptr<UsageRefreshService> usage_;
  std::unique_ptr<CloudAccount> cloudAccount_;
  std::unique_ptr<TelegramSettings> telegram_;
  std::unique_ptr<WebAuthenticationSession> appleSignIn_;
  std::unique_ptr<AccountWebsiteCloud> websiteCloud_;
  std::unique_ptr<AlertNotifier> desktopAlerts_;
  std::unique_ptr<WebsiteMonitor> websiteMonitor_;
  std::unique_ptr<AgentUpkeep> agents_;
  std::unique_ptr<DiskGrowthSettings> diskGrowth_;
  std::unique_ptr<LiveSyncedSettings> syncedSettings_;
  std::unique_ptr<SettingsSync> settingsSync_;
  std::unique_ptr<UpdatesFeature> updates_;  // before the controller, which runs its checker
  std::unique_ptr<AppController> controller_;
  std::unique_ptr<CloudAccountModel> accountModel_;
  std::unique_ptr<CloudTelegramModel> telegramModel_;
  std::unique_ptr<SettingsWindowController> settingsWindow_;
  std::unique_ptr<ScreenWatcher> wake_;
  std::unique_ptr<MotionPreference> motion_;
  std::unique_ptr<SystemMonitorDetailSource> detailSource_;
  std::unique_ptr<StatusItemController> statusItem_;
  std::unique_ptr<SystemStatusItems> systemItems_;
  std::shared_ptr<RunningPrograms> runningPrograms_;
  std::unique_ptr<WidgetRetirement> widgetRetirement_;
  bool terminated_ = false;
};

}  // namespace vesk
