#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Clock.h"

namespace vesk {

class CleanupRegistry;
class Defaults;
class FileRevealer;
class Notifier;
class PowerProfileWatcher;
class TrayHost;
class Scheduler;
class Workspace;

// What the app's features share, built once: the settings, the clock and the scheduler of the
// main loop, the desktop's opener of links and applications, its notifications, the reload of
// the widget host's timelines, and where the app runs from. Main thread only.
struct AppEnvironment {
  Defaults& defaults;                  // the app's own settings
  Defaults* sharedDefaults = nullptr;  // the suite shared with the widgets and the hook; none = unavailable
  std::shared_ptr<const Clock> clock;
  Scheduler& scheduler;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<Notifier> notifier;
  std::shared_ptr<FileRevealer> fileRevealer;  // the desktop's file manager
  // power-profiles-daemon's profile, followed once for every measurer that waits on power saving
  // and for the motion preference
  std::shared_ptr<const PowerProfileWatcher> powerProfile;
  // The cleanup engine's path lock and the update downloads, for every mover, the updater and
  // the quit guard
  std::shared_ptr<CleanupRegistry> cleanupRegistry;
  std::shared_ptr<TrayHost> trayHost;  // the desktop's tray, which every tray item waits for
  // Asks the widget host to reload the timelines of one widget kind, once the shared suite's
  // changes made before it are in the file (the host reads the suite when it reloads).
  std::function<void(const std::string& kind)> reloadWidgets;
  // Asks at once, from any thread: for widgets whose data is written outside the shared suite.
  std::function<void(const std::string& kind)> reloadWidgetsNow;
  std::filesystem::path executable;
  // Whether the app runs from an install prefix (InstallLocation::isInstalledPrefix).
  bool installed = false;

  // This machine's over the suites and the main loop's scheduler that the program's entry point
  // hands over (`shared` none: unavailable): the system clock, the desktop's applications,
  // notifications and file manager, the power profile, the cleanup registry, and the session
  // bus to the widget host.
  static AppEnvironment forThisMachine(Defaults& defaults, Defaults* shared, Scheduler& scheduler);
};

}  // namespace vesk
