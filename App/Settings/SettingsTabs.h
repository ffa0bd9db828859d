#pragma once
#include <QUrl>

#include <chrono>
#include <functional>
#include <string>

#include "App/Settings/SettingsPage.h"

class QWidget;

namespace vesk {

class AccountModel;
class AgentUpkeep;
class AlertNotifier;
class AppController;
class ConnectionWatchdog;
class DiskGrowthSettings;
class SettingsSync;
class SystemMonitor;
class TelegramModel;

// The tabs of the settings window and the rows of its form tabs, each over the models of the
// feature it belongs to. Each redraws whenever a model it shows changes.
namespace SettingsTabs {

using OpenURL = std::function<void(const QUrl&)>;
using Now = std::function<std::chrono::system_clock::time_point()>;
// Asks the user for a folder; empty = cancelled.
using ChooseFolder = std::function<QString(QWidget* parent, const QString& current)>;

// General: the app's own switches, the agents' hooks and status line, the settings sync.
SettingsRows launchAtLogin(AppController& app);
SettingsRows sessionTracking(AgentUpkeep& agents);
SettingsRows installCount(AppController& app);
SettingsRows claudeLimits(AgentUpkeep& agents);
SettingsRows usageCommand(AppController& app, OpenURL openURL);
SettingsRows settingsSync(SettingsSync& sync, ChooseFolder chooseFolder, Now now);

// The metrics in the tray, their order and which show.
SettingsPage menuBar(SystemMonitor& monitor);

// The cloud account; it reloads the account each time it comes into view.
SettingsPage account(AccountModel& account);

// Notifications: the alerts of this computer and the Telegram alerts of the cloud service.
SettingsRows websiteAlerts(AlertNotifier& alerts);
SettingsRows connectionAlerts(ConnectionWatchdog& watchdog, std::string latencyHost);
SettingsRows diskGrowthAlerts(DiskGrowthSettings& disk);
SettingsRows telegram(TelegramModel& telegram, AccountModel& account);

// The version, the update row and the release notes (new widgets of the update feature on each
// opening), and the links.
struct AboutFacts {
  std::string version;
  long long build = 0;
  OpenURL openURL;
  Now now;
};
SettingsPage about(AboutFacts facts, std::function<QWidget*()> makeUpdateStatus,
                   std::function<QWidget*()> makeReleaseNotes);

}  // namespace SettingsTabs

}  // namespace vesk
