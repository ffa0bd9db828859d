// Before any Qt header: the reloader has a member named like Qt's `signals` keyword.
#include "App/Agents/SessionsWidgetReloader.h"
//
#include "App/AppDelegate.h"

#include <QDBusConnection>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>

#include "App/Agents/AgentLauncher.h"
#include "App/Agents/CodexSessionsResolver.h"
#include "App/Agents/HookInstaller.h"
#include "App/AgentUpkeep.h"
#include "App/AppController.h"
#include "App/Cloud/CloudAccount.h"
#include "App/Cloud/TelegramSettings.h"
#include "App/Cloud/WebAuthenticationSession.h"
#include "App/FailureNotice.h"
#include "App/Providers/CodexAppServer.h"
#include "App/Providers/UsageRefreshService.h"
#include "App/Providers/UsageRefresher.h"
#include "App/ProviderSetupLinks.h"
#include "App/Settings/CloudAccountModel.h"
#include "App/Settings/CloudTelegramModel.h"
#include "App/Settings/DiskGrowthSettings.h"
#include "App/Settings/LiveSyncedSettings.h"
#include "App/Settings/SettingsSync.h"
#include "App/Settings/SettingsWindowController.h"
#include "App/StatusItemController.h"
#include "App/System/Detail/SystemMonitorDetailSource.h"
#include "App/System/ConnectionWatchdog.h"
#include "App/System/LinuxMonitorServices.h"
#include "App/System/NetworkProbe.h"
#include "App/System/SystemMonitor.h"
#include "App/System/SystemMonitorLink.h"
#include "App/System/SystemStatusItems.h"
#include "App/Websites/AccountWebsiteCloud.h"
#include "App/Websites/AlertNotifier.h"
#include "App/Websites/WebsiteMonitor.h"
#include "App/Websites/WebsitesSettings.h"
#include "App/Updates/UpdateArea.h"
#include "App/Updates/UpdatesFeature.h"
#include "App/WidgetRetirement.h"
#include "Core/Agents/SessionLink.h"
#include "Core/Text/AppLocale.h"
#include "Core/Usage/SnapshotStore.h"
#include "Core/WebsitesSnapshot/WebsitesSnapshotStore.h"
#include "Platform/AutostartEntry.h"
#include "Platform/Defaults.h"
#include "Platform/DiskLabelLinks.h"
#include "Platform/DistributedNotifications.h"
#include "Platform/Http/URLSessionTransport.h"
#include "Platform/InstallLocation.h"
#include "Platform/Log.h"
#include "Platform/OSReleaseFile.h"
#include "Platform/ProcRunningPrograms.h"
#include "Platform/Paths.h"
#include "Platform/WidgetReload.h"
#include "PlatformUI/DBusScreenWatcher.h"
#include "PlatformUI/DesktopMotionPreference.h"
#include "PlatformUI/DesktopApplicationCatalog.h"
#include "PlatformUI/DesktopNotifications.h"
#include "PlatformUI/DistributedNotificationObserver.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/SessionSignalBus.h"
#include "PlatformUI/DesktopStatusItems.h"
#include "PlatformUI/TrayHost.h"
#include "PlatformUI/Workspace.h"

namespace vesk {
namespace {

const Log& appLog() {
  static const Log log("app");
  return log;
}

// The tray needs a display; on the offscreen platform the app runs without one.
bool canShowTray() {
  return QGuiApplication::platformName() != QStringLiteral("offscreen") &&
         QGuiApplication::platformName() != QStringLiteral("minimal");
}

Defaults* sharedSuite() {
  try {
    Paths::sharedContainer();
    return &Defaults::shared();
  } catch (const std::exception& error) {
    appLog().error(std::string("The shared container is unavailable: ") + error.what());
    return nullptr;
  }
}

// One request to Codex's app server, off the main thread; the answer comes back on it.
void requestCodex(BackgroundWork& work, const std::string& method, const std::string& paramsJSON,
                  std::function<void(std::optional<std::string>, std::string)> done) {
  using Answer = std::pair<std::optional<std::string>, std::string>;
  work.run(
      nullptr,
      [method, paramsJSON](std::stop_token stop) {
        Answer answer;
        try {
          const CodexAppServer server(CodexAppServer::kTimeout);
          auto replies = server.requestBatch(method, {nlohmann::json::parse(paramsJSON)}, stop);
          if (!replies.empty()) answer.first = std::move(replies.front());
          else answer.second = "no reply";
        } catch (const std::exception& failure) {
          answer.second = failure.what();
        }
        return answer;
      },
      [done = std::move(done)](Answer answer) { done(std::move(answer.first), std::move(answer.second)); });
}

}  // namespace

long long AppDelegate::currentBuild() {
  int major = 0, minor = 0, patch = 0;
  if (std::sscanf(VESK_VERSION, "%d.%d.%d", &major, &minor, &patch) < 1) return 0;
  return major * 10000LL + minor * 100LL + patch;
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
  Defaults& defaults = Defaults::standard();
  notifier_ = DesktopNotifications::forThisMachine();
  applications_ = DesktopApplicationCatalog::forThisMachine();
  workspace_ = std::make_shared<Workspace>(Workspace::forThisMachine(applications_));
  launcher_ = std::make_shared<AgentLauncher>(AgentLauncher::forThisMachine(workspace_, notifier_));
  Defaults* shared = sharedSuite();
  const auto executable = InstallLocation::executable();
  const bool installed = InstallLocation::isInstalledPrefix(executable);
  signals_ = SessionSignalBus::forThisMachine();
  codexRequests_ = std::make_unique<BackgroundWork>("app.halvendrik.Vesk.codex");
  startupFiles_ = std::make_unique<BackgroundWork>("app.halvendrik.Vesk.startup");
  auto emitReload = [bus = signals_](const std::string& kind) {
    bus->emitSignal(WidgetReload::kObjectPath, WidgetReload::kInterface, WidgetReload::kMember, kind);
  };
  // The widget host reads the shared suite when it reloads, so a reload asked for on the main
  // thread is sent once the suite's changes made before it are in the file.
  auto reloadWidgets = [emitReload, shared, files = startupFiles_.get()](const std::string& kind) {
    files->run(
        nullptr, [shared](std::stop_token) { if (shared) shared->flush(); }, [emitReload, kind] { emitReload(kind); });
  };
  refresher_ = UsageRefresher::live(clock_, [emitReload] { emitReload(WidgetReload::kAILimitsWidget); });
  hookInstaller_ = std::make_unique<HookInstaller>(InstallLocation::hookExecutable().string(), Paths::home());
  SessionsWidgetReloader::Options sessionsReload;
  sessionsReload.reload = [reloadWidgets] { reloadWidgets(WidgetReload::kAISessionsWidget); };
  sessionsReloader_ = std::make_unique<SessionsWidgetReloader>(std::move(sessionsReload));
  if (shared) {
    notifications_ = std::make_unique<DistributedNotificationObserver>(QDBusConnection::sessionBus(),
                                                                       Paths::sharedContainerPath());
    notifications_->watchFile(DistributedNotifications::kSessionsChanged, "Sessions/");
    notifications_->watchFile(DistributedNotifications::kClaudeLimitsChanged, "claude-limits.json");
  }

  systemMonitor_ = std::make_unique<SystemMonitor>(defaults, SystemMonitor::Dependencies::forThisMachine());
  monitorLink_ = std::make_unique<SystemMonitorLink>(*systemMonitor_);
  probe_ = std::make_shared<NetworkProbe>(NetworkProbe::Dependencies::forThisMachine(defaults, clock_));
  connectionWatchdog_ = std::make_unique<ConnectionWatchdog>(*monitorLink_, defaults,
                                                             ConnectionWatchdog::Dependencies::forThisMachine(*probe_, notifier_));

  auto usage = UsageRefreshService::Dependencies::forThisMachine(refresher_);
  // Each loop pass of the usage refresh ends with the agents' upkeep.
  usage.afterPass = [this](std::function<void()> done) { agents_->runPass(std::move(done)); };
  usage_ = std::make_unique<UsageRefreshService>(std::move(usage));

  AgentUpkeep::Dependencies agents;
  agents.defaults = &defaults;
  agents.sharedDefaults = shared;
  agents.scheduler = &Scheduler::main();
  agents.home = Paths::home();
  agents.repairsHooks = installed;
  agents.hookInstaller = hookInstaller_.get();
  agents.reloadWidgets = reloadWidgets;
  if (notifications_) {
    agents.observeNotification = [this](const char* name, std::function<void()> callback) {
      notifications_->observe(name, std::move(callback));
    };
  }
  agents.requestSessionsReload = [this] { sessionsReloader_->requestReload(); };
  agents.cancelSessionsReload = [this] { sessionsReloader_->cancel(); };
  agents.refreshUsage = [this] { usage_->refresh(); };
  agents.codexAvailable = [] { return CodexAppServer(CodexAppServer::kTimeout).isAvailable(); };
  agents.codexRequest = [queue = codexRequests_.get()](const std::string& method, const std::string& params,
                                                       std::function<void(std::optional<std::string>, std::string)> done) {
    requestCodex(*queue, method, params, std::move(done));
  };
  agents.makeCodexSessionsResolver = [](std::function<void()> changed) {
    return std::make_unique<CodexSessionsResolver>(std::move(changed));
  };
  agents.openAgentLink = [launcher = launcher_](const Url& url, Provider provider) {
    launcher->openAgentLink(url, provider);
  };
  agents_ = std::make_unique<AgentUpkeep>(std::move(agents));

  // One transport for the cloud service and the Telegram Bot API.
  auto transport = std::make_shared<URLSessionTransport>();
  cloudAccount_ = std::make_unique<CloudAccount>(KeychainItem::deviceToken(), defaults, CloudClient::liveBaseURL(defaults),
                                                 transport);
  telegram_ = std::make_unique<TelegramSettings>(*cloudAccount_, defaults, transport,
                                                 TelegramSettings::liveBotAPIBaseURL(defaults));
  appleSignIn_ = std::make_unique<WebAuthenticationSession>(
      [workspace = workspace_](const std::string& url) { return bool(workspace->open(QUrl(QString::fromStdString(url)))); });

  websiteCloud_ = std::make_unique<AccountWebsiteCloud>(*cloudAccount_, Scheduler::main().clock());
  desktopAlerts_ = std::make_unique<AlertNotifier>(defaults, *notifier_);
  websiteMonitor_ = std::make_unique<WebsiteMonitor>(WebsiteMonitor::Dependencies{
      *websiteCloud_, *desktopAlerts_, defaults, Scheduler::main(), [] { return AppLocale::current(); },
      [](const WebsitesSnapshot& snapshot) { WebsitesSnapshotStore::save(snapshot); },
      [reloadWidgets] { reloadWidgets(WidgetReload::kWebsitesWidget); }});

  // Self-updates: the checker is the controller's update source, which it keeps running while
  // an update is required; the app quits after an installation through the quit guard.
  updates_ = std::make_unique<UpdatesFeature>(UpdatesFeature::Dependencies::forThisMachine(
      defaults, CloudClient::liveBaseURL(defaults), [this] {
        if (applicationShouldTerminate()) QCoreApplication::quit();
      }));

  AppController::Dependencies deps;
  deps.defaults = &defaults;
  deps.updates = &updates_->checker();
  deps.sharedDefaults = shared;
  deps.usage = usage_.get();
  deps.agents = agents_.get();
  deps.reloadWidgets = reloadWidgets;
  deps.loginItem = AutostartEntry::forThisMachine();
  deps.canManageLoginItem = installed;
  deps.executable = executable;
  deps.cloudAccount = cloudAccount_.get();
  deps.telegram = telegram_.get();
  deps.websiteMonitor = websiteMonitor_.get();
  deps.alertNotifier = desktopAlerts_.get();
  controller_ = std::make_unique<AppController>(std::move(deps));
  // A version's first launch reloads every widget timeline.
  connect(updates_.get(), &UpdatesFeature::firstLaunchOfVersion, controller_.get(), &AppController::reloadAllWidgets);
  controller_->addService(*systemMonitor_);
  controller_->addService(*connectionWatchdog_);
  controller_->addService(*websiteMonitor_);

  diskGrowth_ = std::make_unique<DiskGrowthSettings>(defaults);
  syncedSettings_ = std::make_unique<LiveSyncedSettings>(*systemMonitor_, *connectionWatchdog_, *desktopAlerts_, *agents_);
  settingsSync_ = std::make_unique<SettingsSync>(
      SettingsSync::Dependencies{syncedSettings_.get(), &defaults, &Scheduler::main(), std::chrono::seconds(2)});
  controller_->addService(*settingsSync_);  // after the monitors
  accountModel_ = std::make_unique<CloudAccountModel>(*cloudAccount_, *appleSignIn_, *controller_);
  telegramModel_ = std::make_unique<CloudTelegramModel>(*telegram_);
}

AppDelegate::~AppDelegate() { applicationWillTerminate(); }

void AppDelegate::installWidgetHostAutostart() {
  if (!InstallLocation::isInstalledPrefix(InstallLocation::executable())) return;
  startupFiles_->run([host = InstallLocation::widgetsExecutable()](std::stop_token) {
    const auto entry = AutostartEntry::forWidgetHost();
    std::error_code error;
    if (std::filesystem::exists(entry->entryFile(), error) || error) return;
    try {
      entry->registerExecutable(host);
    } catch (const std::exception& failure) {
      appLog().error(std::string("Could not install the widget host's autostart entry: ") + failure.what());
    }
  });
}

void AppDelegate::applicationDidFinishLaunching() {
  const auto widgets = InstallLocation::widgetsExecutable();
  runningPrograms_ = ProcRunningPrograms::forThisMachine();
  widgetRetirement_ = std::make_unique<WidgetRetirement>(WidgetRetirement::Dependencies{
      Defaults::standard(), *runningPrograms_, QDBusConnection::sessionBus(), widgets, currentBuild()});
  // A retired host is started again from the new build, which restores the widgets.
  widgetRetirement_->start([widgets](WidgetRetirement::Outcome outcome) {
    if (outcome == WidgetRetirement::Outcome::ended)
      Workspace::startDetached(QString::fromStdString(widgets.string()), {QStringLiteral("--autostart")});
  });
  installWidgetHostAutostart();
  if (canShowTray()) {
    // Without any tray the app would be invisible: say so once, and what helps.
    connect(&TrayHost::shared(), &TrayHost::missing, this, [this] {
      FailureNotice::show(*notifier_, "Vesk has no tray to show its items in",
                          "This desktop shows no tray icons. On GNOME, turn on the AppIndicator extension; Vesk's "
                          "items appear as soon as a tray is there.");
    });
    motion_ = DesktopMotionPreference::forThisMachine();
    SettingsWindowController::Dependencies window;
    window.controller = controller_.get();
    window.sync = settingsSync_.get();
    window.monitor = systemMonitor_.get();
    window.watchdog = connectionWatchdog_.get();
    window.desktopAlerts = desktopAlerts_.get();
    window.diskGrowth = diskGrowth_.get();
    window.account = accountModel_.get();
    window.telegram = telegramModel_.get();
    window.makeUpdateStatus = [this] { return updates_->makeUpdateStatus(); };
    window.makeReleaseNotes = [this] { return updates_->makeReleaseNotesList(); };
    window.defaults = &Defaults::standard();
    window.openURL = [workspace = workspace_](const QUrl& url) { workspace->open(url); };
    window.chooseFolder = [](QWidget* parent, const QString& current) {
      return QFileDialog::getExistingDirectory(parent, QString(), current);
    };
    window.now = [clock = clock_] { return clock->now(); };
    window.latencyHost = probe_->latencyHost();
    window.version = VESK_VERSION;
    window.build = currentBuild();
    window.makeWebsitesTab = [this] { return new WebsitesSettings(*websiteMonitor_, [] { return AppLocale::current(); }); };
    settingsWindow_ = std::make_unique<SettingsWindowController>(std::move(window));
    statusItem_ = std::make_unique<StatusItemController>(
        *controller_, DesktopStatusItems::make(QStringLiteral("vesk"), QStringLiteral("Vesk")),
        StatusItemController::Dependencies{motion_.get(), clock_, [this] { settingsWindow_->show(); },
                                           ProviderSetupLinks::Actions::forThisMachine(notifier_), websiteMonitor_.get(),
                                           &updates_->overviewArea()});
    detailSource_ = std::make_unique<SystemMonitorDetailSource>(*systemMonitor_);
    systemItems_ = std::make_unique<SystemStatusItems>(
        *systemMonitor_,
        [](SystemMetric metric) {
          return DesktopStatusItems::make(QStringLiteral("vesk-") + QString::fromUtf8(rawName(metric).data()),
                                          QString::fromStdString(displayName(metric)));
        },
        MetricDetailView::factory(*detailSource_, {connectionWatchdog_.get(),
                                                   {launcher_, workspace_, OSReleaseFile::forThisMachine()},
                                                   DiskLabelLinks::forThisMachine(), probe_}),
        clock_);
  } else {
    appLog().notice("No display: Vesk runs without tray items");
  }
  // Waking machines and screens refresh old usage data.
  wake_ = DBusScreenWatcher::forThisMachine();
  AppController* controller = controller_.get();
  wake_->start([] {}, [controller] { controller->handleWake(); });
  controller_->start();
}

void AppDelegate::open(const QStringList& urls) {
  if (urls.isEmpty()) {
    controller_->refresh();
    return;
  }
  // One request repeating a link (a link flood) opens it once.
  QStringList links = urls;
  links.removeDuplicates();
  for (const QString& text : links) {
    const std::string link = text.toStdString();
    if (appleSignIn_->handleLink(link)) continue;
    if (auto provider = SessionLink::parseNewSession(link)) {
      if (auto url = SessionLink::newSessionURL(*provider, "")) launcher_->openAgentLink(*url, *provider);
      continue;
    }
    agents_->openSession(link);
  }
}

bool AppDelegate::applicationShouldTerminate() {
  // No file operation can hold a reservation until the cleanup engine exists.
  return true;
}

void AppDelegate::applicationWillTerminate() {
  if (terminated_) return;
  terminated_ = true;
  if (wake_) wake_->stop();
  controller_->stop();
  codexRequests_->cancelAll();  // ends a Codex child still running
  if (statusItem_) statusItem_->invalidate();
  if (systemItems_) systemItems_->invalidate();
}

}  // namespace vesk
