#include "App/AppDelegate.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QUrl>

#include "App/AppController.h"
#include "App/InstallLocation.h"
#include "App/MotionPreference.h"
#include "App/StatusItemController.h"
#include "App/WidgetRetirement.h"
#include "Core/Usage/SnapshotStore.h"
#include "Platform/Defaults.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/WidgetReload.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/TrayStatusItem.h"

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

}  // namespace

long long AppDelegate::currentBuild() {
  int major = 0, minor = 0, patch = 0;
  if (std::sscanf(VESK_VERSION, "%d.%d.%d", &major, &minor, &patch) < 1) return 0;
  return major * 10000LL + minor * 100LL + patch;
}

void AppDelegate::retireStaleWidgetExtension() {
  Defaults& defaults = Defaults::standard();
  const long long current = currentBuild();
  const long long last = defaults.integerValue("lastLaunchedBuild").value_or(0);
  if (current != last) WidgetRetirement::retire(InstallLocation::widgetsExecutable());
  try {
    defaults.set("lastLaunchedBuild", current);
  } catch (const std::exception& error) {
    appLog().error(std::string("Could not record the build: ") + error.what());
  }
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
  AppController::Dependencies deps;
  deps.defaults = &Defaults::standard();
  deps.sharedDefaults = sharedSuite();
  deps.scheduler = &Scheduler::main();
  deps.loadSnapshot = [] { return SnapshotStore::load(); };
  deps.reloadWidgets = [](const std::string& kind) { WidgetReload::request(kind); };
  deps.executable = InstallLocation::executable();
  deps.canManageLoginItem = InstallLocation::isInstalledPrefix(deps.executable);
  deps.home = Paths::home();
  controller_ = std::make_unique<AppController>(std::move(deps));
}

AppDelegate::~AppDelegate() { applicationWillTerminate(); }

void AppDelegate::applicationDidFinishLaunching() {
  retireStaleWidgetExtension();
  if (canShowTray()) {
    motion_ = std::make_unique<MotionPreference>();
    statusItem_ = std::make_unique<StatusItemController>(*controller_, std::make_unique<TrayStatusItem>(),
                                                         motion_.get(), std::function<void()>{});
  } else {
    appLog().notice("No display: Vesk runs without tray items");
  }
  controller_->start();
}

void AppDelegate::open(const QStringList& urls) {
  for (const QString& text : urls) {
    const QUrl url(text);
    // Session links and new-session links join with the agent launcher.
    appLog().error("Ignored session link " + Log::secret(url.toString().toStdString()));
  }
}

bool AppDelegate::applicationShouldTerminate() {
  // No file operation can hold a reservation until the cleanup engine exists.
  return true;
}

void AppDelegate::applicationWillTerminate() {
  if (terminated_) return;
  terminated_ = true;
  controller_->stop();
  if (statusItem_) statusItem_->invalidate();
}

}  // namespace vesk
