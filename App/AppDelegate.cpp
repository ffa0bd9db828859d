/*
 * Wires the app's features together, hands their services to the controller, and answers launch,
 * links and quit. The constructor builds the features in dependency order; where two need each
 * other, one side gets a callback that looks its partner up only when called.
 * applicationDidFinishLaunching() then deals with the widget host, creates the tray items if there
 * is a display, and starts the controller last. open() offers links to the cloud feature first and
 * the agents second. File work at launch runs through startupFiles_, off the main thread, and
 * applicationWillTerminate() stops things in a fixed order, once, guarded by terminated_.
 */
#include "App/AppDelegate.h"

#include <QDBusConnection>
#include <QGuiApplication>

#include "App/Agents/AgentUpkeep.h"
#include "App/Agents/AgentsFeature.h"
#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/Cleanup/CleanupFeature.h"
#include "App/Uninstall/UninstallFeature.h"
#include "App/Cloud/CloudClient.h"
#include "App/Cloud/CloudFeature.h"
#include "App/Cloud/CloudSession.h"
#include "App/DiskHistory/DiskHistoryFeature.h"
#include "App/FailureNotice.h"
#include "App/LiveSyncedSettings.h"
#include "App/Providers/UsageFeature.h"
#include "App/Providers/UsageRefreshService.h"
#include "App/ProviderSetupLinks.h"
#include "App/Settings/SettingsSyncFeature.h"
#include "App/Settings/SettingsSync.h"
#include "App/Settings/SettingsTabs.h"
#include "App/Settings/SettingsWindowController.h"
#include "App/StatusItemController.h"
#include "App/System/ConnectionWatchdog.h"
#include "App/System/SystemFeature.h"
#include "App/System/SystemMonitor.h"
#include "App/Updates/UpdatesFeature.h"
#include "App/Websites/WebsiteMonitor.h"
#include "App/Websites/WebsitesFeature.h"
#include "App/WidgetRetirement.h"
#include "Core/Text/AppLocale.h"
#include "Core/Updates/UpdateInstaller.h"
#include "Platform/AutostartEntry.h"
#include "Platform/Defaults.h"
#include "Platform/InstallLocation.h"
#include "Platform/Log.h"
#include "Platform/ProcRunningPrograms.h"
#include "Platform/Trash/FreedesktopTrash.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/DesktopMotionPreference.h"
#include "PlatformUI/DesktopStatusItems.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/ScreenWatcher.h"
#include "PlatformUI/TrayHost.h"
#include "PlatformUI/Workspace.h"

namespace vesk {
namespace {

// Created on first use. The startup jobs log from off the main thread too, which is fine because
// C++ initialises a function-local static exactly once even when threads race for it.
const Log& appLog() {
  static const Log log("app");
  return log;
}

// The tray needs a display; on the offscreen platform the app runs without one.
bool canShowTray() {
  return QGuiApplication::platformName() != QStringLiteral("offscreen") &&
         QGuiApplication::platformName() != QStringLiteral("minimal");
}

}  // namespace

// Packs the version into one number that grows with it: "1.4.2" gives 1 * 10000 + 4 * 100 + 2 =
// 10402. The order holds only while minor and patch stay below 100, as 1.100.0 and 2.0.0 both give
// 20000.
long long AppDelegate::currentBuild() {
  int major = 0, minor = 0, patch = 0;
  // Parts that are absent keep their zero, so "2.5" gives 20500; a text without a leading number
  // gives 0.
  if (std::sscanf(VESK_VERSION, "%d.%d.%d", &major, &minor, &patch) < 1) return 0;
  return major * 10000LL + minor * 100LL + patch;
}

// The parameter is moved into environment_ first, so everything after it has to read the member.
// The initialisers run in the order the header declares the members, which puts environment_
// before quit_.
AppDelegate::AppDelegate(AppEnvironment environment, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      quit_(std::make_unique<QuitPath>(QuitPath::Dependencies::forThisMachine(
          environment_.scheduler, environment_.moveLock, [this] {
            // The quit path exists before the features do, so both pointers may still be null
            // here; a feature not yet built counts as not busy.
            return (cleanup_ && cleanup_->isMoving()) || (uninstall_ && uninstall_->isRemoving());
          }))),
      startupFiles_(std::make_unique<BackgroundWork>("app.halvendrik.Vesk.startup")) {
  // From here on the application's own quit passes through quit_ as well.
  if (auto* app = QCoreApplication::instance()) quit_->interceptApplicationQuit(*app);

  // Built in this order; a feature uses only those built before it, or reaches a later one
  // through the delegate once all exist (the agents and the usage loop use each other).
  agents_ = std::make_unique<AgentsFeature>(environment_, [this] { usage_->service().refresh(); });
  // Each loop pass of the usage refresh ends with the agents' upkeep.
  usage_ = std::make_unique<UsageFeature>(environment_, [this](UsageFeature::Done done) {
    // `done` is handed on to the upkeep pass, so the usage loop hears of the end of its pass from
    // the agents and not from here.
    agents_->upkeep().runPass(std::move(done));
  });
  system_ = std::make_unique<SystemFeature>(environment_);
  // The websites feature takes the cloud account in its constructor, so the cloud is built first
  // and reaches back through these callbacks. They dereference websites_, which is null until the
  // next statement has run, so they must not be called during construction.
  cloud_ = std::make_unique<CloudFeature>(
      environment_, [this](CloudFeature::Done then) { websites_->monitor().adoptAccount(std::move(then)); },
      [this] { websites_->monitor().forgetAccount(); });
  websites_ = std::make_unique<WebsitesFeature>(environment_, cloud_->account());
  diskHistory_ = std::make_unique<DiskHistoryFeature>(environment_, system_->monitor());
  // The disk history view is made each time the callback is called, not here; the switches are
  // passed over right away, so disk history has to exist already.
  cleanup_ = std::make_unique<CleanupFeature>(environment_, [this] { return diskHistory_->makeView(); },
                                              diskHistory_->switches());
  uninstall_ = std::make_unique<UninstallFeature>(environment_);
  // The synced settings reach into the system, websites and agents features directly, not through
  // callbacks, so all three must be built before this line.
  sync_ = std::make_unique<SettingsSyncFeature>(
      environment_, std::make_unique<LiveSyncedSettings>(system_->monitor(), system_->watchdog(), websites_->alerts(),
                                                         agents_->upkeep()));
  // Self-updates: the app quits after an installation through the quit guard.
  updates_ = std::make_unique<UpdatesFeature>(environment_, [this] { quit_->request(QuitPath::Request::user); });

  // The controller gets plain pointers into the features. They stay valid because the header
  // declares controller_ after the features, and members are destroyed in reverse order.
  AppController::Dependencies deps;
  deps.defaults = &environment_.defaults;
  deps.sharedDefaults = environment_.sharedDefaults;
  deps.usage = &usage_->service();
  deps.agents = &agents_->upkeep();
  deps.updates = &updates_->status();
  deps.reloadWidgets = environment_.reloadWidgets;
  deps.loginItem = AutostartEntry::forThisMachine();
  deps.canManageLoginItem = environment_.installed;
  deps.executable = environment_.executable;
  controller_ = std::make_unique<AppController>(std::move(deps));
  // A version's first launch redraws every widget with what it brings.
  connect(updates_.get(), &UpdatesFeature::firstLaunchOfVersion, controller_.get(), &AppController::reloadAllWidgets);

  // Registration has to come before controller_->start(), which applicationDidFinishLaunching()
  // calls later.
  AppServices{.sessionTracking = agents_->upkeep(),
              .updateChecker = updates_->status(),
              .systemMonitor = system_->monitor(),
              .diskHistory = diskHistory_->service(),
              .connectionWatchdog = system_->watchdog(),
              .websiteMonitor = websites_->monitor(),
              .cloudSession = cloud_->session(),
              .settingsSync = sync_->sync(),
              .usageLoop = usage_->service()}
      .registerWith(*controller_);
}

// Covers an end without a termination event. The body runs while the members still exist, and does
// nothing if applicationWillTerminate() already ran.
AppDelegate::~AppDelegate() { applicationWillTerminate(); }

// Needs the controller and the features, so it is called only once the constructor is done. A tab
// may mix rows of several features: Notifications takes its rows from websites, system, disk
// history and cloud.
std::vector<SettingsPage> AppDelegate::settingsPages() {
  AppController& app = *controller_;
  // Holds its own share of the workspace, so a page can keep this callback without depending on
  // the delegate.
  const auto openURL = [workspace = environment_.workspace](const QUrl& url) { workspace->open(url); };
  return {
      SettingsPage::form("General", QStringLiteral("gearshape"),
                         {{"", {SettingsTabs::launchAtLogin(app), agents_->sessionTrackingRows(),
                                SettingsTabs::installCount(app)}},
                          {"Claude", {agents_->claudeLimitsRows(), SettingsTabs::usageCommand(app, openURL)}},
                          {"Sync", {sync_->rows()}}}),
      system_->menuBarPage(),
      cloud_->accountPage(),
      websites_->settingsPage(),
      SettingsPage::form("Notifications", QStringLiteral("bell.badge"),
                         {{"This computer", {websites_->alertRows(), system_->connectionAlertRows(),
                                             diskHistory_->alertRows()}},
                          {"Telegram", {cloud_->telegramRows()}}}),
      updates_->aboutPage(openURL),
  };
}

void AppDelegate::installWidgetHostAutostart() {
  // Outside an install prefix no entry is written, as it would have the login start a program from
  // a place that is not an installation.
  if (!environment_.installed) return;
  startupFiles_->run([host = InstallLocation::widgetsExecutable()](std::stop_token) {
    const auto entry = AutostartEntry::forWidgetHost();
    std::error_code error;
    // A failed check counts like an existing entry: when it is unclear whether the file is there,
    // it is left alone, so a user's version is not overwritten.
    if (std::filesystem::exists(entry->entryFile(), error) || error) return;
    try {
      entry->registerExecutable(host);
    } catch (const std::exception& failure) {
      appLog().error(std::string("Could not install the widget host's autostart entry: ") + failure.what());
    }
  });
}

void AppDelegate::retirePreviousVersion(const std::filesystem::path& installFolder) {
  startupFiles_->run([installFolder](std::stop_token) {
    try {
      // A false result means nothing was moved and goes unlogged; only a move or an exception
      // leaves a line.
      if (UpdateInstaller::retirePrevious(installFolder, *FreedesktopTrash::forThisMachine()))
        appLog().notice("The version an update replaced went to the Trash");
    } catch (const std::exception& failure) {
      appLog().error(std::string("Could not move the version an update replaced to the Trash: ") + failure.what());
    }
  });
}

void AppDelegate::applicationDidFinishLaunching() {
  const auto widgets = InstallLocation::widgetsExecutable();
  // After an update the version it replaced waits beside the install folder, and its widget
  // host still runs from there.
  const auto installFolder = InstallLocation::installFolder(environment_.executable);
  // Without an install folder there is no replaced version to look for; the retirement then gets
  // an empty path.
  const auto previous = installFolder ? std::optional(UpdateInstaller::previousFolder(*installFolder)) : std::nullopt;
  // Kept as a member because the retirement is given the object itself, not a share of it, and its
  // callback may come after this method has returned.
  runningPrograms_ = ProcRunningPrograms::forThisMachine();
  widgetRetirement_ = std::make_unique<WidgetRetirement>(WidgetRetirement::Dependencies{
      environment_.defaults, *runningPrograms_, QDBusConnection::sessionBus(), widgets, currentBuild(),
      WidgetRetirement::kGrace, previous ? *previous / "bin" / widgets.filename() : std::filesystem::path()});
  // A retired host is started again from the new build, which restores the widgets. Only then
  // does the replaced version go to the Trash: its host was recognised by its path there.
  widgetRetirement_->start([this, widgets, installFolder](WidgetRetirement::Outcome outcome) {
    if (outcome == WidgetRetirement::Outcome::ended)
      Workspace::startDetached(QString::fromStdString(widgets.string()), {QStringLiteral("--autostart")});
    // With the same build no update took place, so there is nothing to clear away. Any other
    // outcome retires the old folder, even when no host was ended.
    if (outcome != WidgetRetirement::Outcome::sameBuild && installFolder) retirePreviousVersion(*installFolder);
  });
  installWidgetHostAutostart();
  if (canShowTray()) {
    // Without any tray the app would be invisible: say so once, and what helps.
    connect(environment_.trayHost.get(), &TrayHost::missing, this, [this] {
      FailureNotice::show(*environment_.notifier, "Vesk has no tray to show its items in",
                          "This desktop shows no tray icons. On GNOME, turn on the AppIndicator extension; Vesk's "
                          "items appear as soon as a tray is there.");
    });
    motion_ = DesktopMotionPreference::forThisMachine(environment_.powerProfile);
    // Created before the status item, whose popover opens this window through settingsWindow_
    // without a null check.
    settingsWindow_ = std::make_unique<SettingsWindowController>(
        SettingsWindowController::Dependencies{settingsPages(), &environment_.defaults});
    statusItem_ = std::make_unique<StatusItemController>(
        *controller_, DesktopStatusItems::make(QStringLiteral("vesk"), QStringLiteral("Vesk"), *environment_.trayHost),
        StatusItemController::Dependencies{
            motion_.get(), environment_.clock,
            OverviewPopover::Dependencies{[this] { settingsWindow_->show(); },
                                          [this] { quit_->request(QuitPath::Request::user); },
                                          ProviderSetupLinks::Actions::forThisMachine(environment_.notifier),
                                          ClaudeLinks::from(environment_.defaults), &environment_.scheduler},
            &websites_->monitor(), &updates_->overviewArea()});
    system_->showTrayItems(agents_->launcher(), {cleanup_->opener(), uninstall_->opener(), uninstall_->applicationsCheck()});
  } else {
    appLog().notice("No display: Vesk runs without tray items");
  }
  // Waking machines and screens refresh old usage data.
  wake_ = environment_.screensAsleep();
  AppController* controller = controller_.get();
  // Falling asleep needs no action, hence the empty first callback. The raw pointer is sound
  // because wake_ is stopped before the controller at the end and destroyed before it.
  wake_->start([] {}, [controller] { controller->handleWake(); });
  controller_->start();
}

void AppDelegate::open(const QStringList& urls) {
  // A bare second launch refreshes at once, without the age test that refreshIfOutdated() makes.
  if (urls.isEmpty()) {
    controller_->refresh();
    return;
  }
  // One request repeating a link (a link flood) opens it once.
  QStringList links = urls;
  // Keeps the first of each exact text and the order: a, b, a becomes a, b.
  links.removeDuplicates();
  for (const QString& text : links) {
    const std::string link = text.toStdString();
    // A link the cloud feature accepts goes no further; the agents see only what it turned down.
    if (cloud_->handleLink(link)) continue;
    agents_->openLink(link);
  }
}

bool AppDelegate::applicationShouldTerminate() { return quit_->shouldTerminate(); }

void AppDelegate::applicationWillTerminate() {
  if (terminated_) return;
  terminated_ = true;
  // Stopped before the controller, so that a wake cannot ask for a refresh while the services shut
  // down. It is null if the app ends before launching finished.
  if (wake_) wake_->stop();
  controller_->stop();
  agents_->cancelCodexRequests();  // ends a Codex child still running
  // Null when the app ran without a display or ended before the tray items were made.
  if (statusItem_) statusItem_->invalidate();
  system_->invalidate();
}

}  // namespace vesk
