#pragma once
#include <QObject>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <vector>

#include "App/AppEnvironment.h"
#include "App/QuitPath.h"
#include "App/Settings/SettingsPage.h"

namespace vesk {

class AgentsFeature;
class AppController;
class BackgroundWork;
class CleanupFeature;
class UninstallFeature;
class CloudFeature;
class DiskHistoryFeature;
class MotionPreference;
class RunningPrograms;
class ScreenWatcher;
class SettingsSyncFeature;
class SettingsWindowController;
class StatusItemController;
class SystemFeature;
class UpdatesFeature;
class UsageFeature;
class WebsitesFeature;
class WidgetRetirement;

// Assembles the app from its features, each built in its own folder, and orders them: which
// is built first, in which order the controller runs their services, which tab of the settings
// window each page is. Answers the desktop's events (links, a second launch, quit) and stops
// everything in order at the end. Main thread only.
class AppDelegate : public QObject {
  Q_OBJECT
 public:
  explicit AppDelegate(AppEnvironment environment, QObject* parent = nullptr);
  ~AppDelegate() override;

  // Once the event loop runs: retires a stale widget host, creates the tray items and starts
  // the controller.
  void applicationDidFinishLaunching();
  // A second launch or the desktop handed over links (none: the user started Vesk again, which
  // refreshes the usage limits).
  void open(const QStringList& urls);
  // Whether the app may quit now; false (with an alert) while cleanup moves files.
  bool applicationShouldTerminate();
  // Every quit goes through here: the overview's Quit, the updater's relaunch, termination
  // signals and the end of the desktop session.
  QuitPath& quitPath() { return *quit_; }
  // Just before the process ends.
  void applicationWillTerminate();

  AppController& controller() { return *controller_; }
  // The features that move or list files under the environment's move lock.
  CleanupFeature& cleanup() { return *cleanup_; }
  UninstallFeature& uninstall() { return *uninstall_; }
  UpdatesFeature& updates() { return *updates_; }

  // The build number of this version: major * 10000 + minor * 100 + patch.
  static long long currentBuild();

 private:
  // The widget host starts at login by an autostart entry of its own, which the installed app
  // puts in place when there is none; a user's change to it is kept.
  void installWidgetHostAutostart();
  // Moves the version an update replaced to the Trash, off the main thread.
  void retirePreviousVersion(const std::filesystem::path& installFolder);
  // The settings window's tabs, in order, from the features they belong to.
  std::vector<SettingsPage> settingsPages();

  // Declared before what uses them until it is destroyed.
  AppEnvironment environment_;
  std::unique_ptr<QuitPath> quit_;
  std::unique_ptr<BackgroundWork> startupFiles_;
  std::unique_ptr<AgentsFeature> agents_;
  std::unique_ptr<UsageFeature> usage_;
  std::unique_ptr<SystemFeature> system_;
  std::unique_ptr<CloudFeature> cloud_;
  std::unique_ptr<WebsitesFeature> websites_;
  std::unique_ptr<DiskHistoryFeature> diskHistory_;
  std::unique_ptr<CleanupFeature> cleanup_;  // shows disk history's screen
  std::unique_ptr<UninstallFeature> uninstall_;
  std::unique_ptr<SettingsSyncFeature> sync_;
  std::unique_ptr<UpdatesFeature> updates_;
  std::unique_ptr<AppController> controller_;
  std::unique_ptr<SettingsWindowController> settingsWindow_;
  std::unique_ptr<ScreenWatcher> wake_;
  std::unique_ptr<MotionPreference> motion_;
  std::unique_ptr<StatusItemController> statusItem_;
  std::shared_ptr<RunningPrograms> runningPrograms_;
  std::unique_ptr<WidgetRetirement> widgetRetirement_;
  bool terminated_ = false;
};

}  // namespace vesk
