#include "App/Settings/SettingsWindowController.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QTabWidget>

#include "App/AgentUpkeep.h"
#include "App/AppController.h"
#include "App/Providers/UsageRefreshService.h"
#include "App/Settings/AccountModel.h"
#include "App/Settings/DesktopAlertsSetting.h"
#include "App/Settings/DiskGrowthSettings.h"
#include "App/Settings/LiveSyncedSettings.h"
#include "App/Settings/SettingsSync.h"
#include "App/Settings/UpdateCheckModel.h"
#include "App/System/ConnectionWatchdog.h"
#include "Platform/AutostartEntry.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/QuietMonitor.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

class StillLink final : public LinkStateSource {
 public:
  bool isOnline() const override { return true; }
  void observeLink(QObject*, std::function<void()>) override {}
};

class FakeAccount final : public AccountModel {
 public:
  std::optional<Me> me() const override { return signedIn; }
  bool isWorking() const override { return false; }
  std::optional<std::string> error() const override { return std::nullopt; }
  std::optional<std::string> pendingEmail() const override { return std::nullopt; }
  std::string hiddenEmailDomain() const override { return "privaterelay.appleid.com"; }
  void abandonEmailSignIn() override {}
  void refresh() override {}
  void requestEmailCode(const std::string&) override {}
  void resendEmailCode() override {}
  void signInWithApple() override {}
  void verifyEmailCode(const std::string&) override {}
  void signOut() override {
    signedIn.reset();
    emit changed();
  }
  void deleteAccount() override {}
  std::optional<Me> signedIn;
};

// The window over real services that sample, probe and install nothing.
struct Harness {
  test::QuietMonitor quiet;
  Defaults& defaults = quiet.defaults;
  StillLink link;
  std::unique_ptr<ConnectionWatchdog> watchdog;
  std::unique_ptr<UsageRefreshService> usage;
  std::unique_ptr<AgentUpkeep> agents;
  std::unique_ptr<AppController> controller;
  DesktopAlertsSetting desktop{defaults};
  DiskGrowthSettings disk{defaults};
  FakeAccount account;
  UpdateCheckModel updates;
  std::unique_ptr<LiveSyncedSettings> live;
  std::unique_ptr<SettingsSync> sync;
  std::vector<QUrl> opened;
  std::unique_ptr<SettingsWindowController> window;

  Harness() {
    test::qtApp();
    ConnectionWatchdog::Dependencies probe;
    probe.scheduler = &quiet.scheduler;
    probe.probe = [](ConnectionWatchdog::ProbeDone) {};
    probe.notify = [](const std::string&, const ConnectionWatchdog::Notice&) {};
    watchdog = std::make_unique<ConnectionWatchdog>(link, defaults, probe);
    UsageRefreshService::Dependencies usageDeps;
    usageDeps.scheduler = &quiet.scheduler;
    usageDeps.refresh = [](auto) {};
    usageDeps.loadSnapshot = [] { return std::optional<UsageSnapshot>(); };
    usageDeps.afterPass = [](std::function<void()> done) { done(); };
    usage = std::make_unique<UsageRefreshService>(std::move(usageDeps));
    AgentUpkeep::Dependencies agentDeps;
    agentDeps.defaults = &defaults;
    agentDeps.scheduler = &quiet.scheduler;
    agentDeps.home = quiet.home.home();
    agents = std::make_unique<AgentUpkeep>(std::move(agentDeps));
    AppController::Dependencies deps;
    deps.defaults = &defaults;
    deps.usage = usage.get();
    deps.agents = agents.get();
    deps.loginItem = AutostartEntry::forThisMachine();
    deps.executable = "/usr/bin/vesk";
    controller = std::make_unique<AppController>(std::move(deps));
    live = std::make_unique<LiveSyncedSettings>(*quiet.monitor, *watchdog, desktop, *agents);
    fs::create_directories(quiet.home.root() / "Sync");
    sync = std::make_unique<SettingsSync>(SettingsSync::Dependencies{live.get(), &defaults, &quiet.scheduler});
    sync->setSyncFolder(quiet.home.root() / "Sync");

    SettingsWindowController::Dependencies w;
    w.controller = controller.get();
    w.sync = sync.get();
    w.monitor = quiet.monitor.get();
    w.watchdog = watchdog.get();
    w.desktopAlerts = &desktop;
    w.diskGrowth = &disk;
    w.account = &account;
    w.updates = &updates;
    w.openURL = [this](const QUrl& url) { opened.push_back(url); };
    w.chooseFolder = [](QWidget*, const QString&) { return QString(); };
    w.now = [this] { return quiet.scheduler.clock().now(); };
    w.latencyHost = "1.1.1.1";
    w.version = "0.1.0";
    w.build = 100;
    window = std::make_unique<SettingsWindowController>(std::move(w));
  }

  QTabWidget* tabs() { return window->window()->findChild<QTabWidget*>(QStringLiteral("tabs")); }
  QCheckBox* switchNamed(const QString& text) {
    for (auto* box : window->window()->findChildren<QCheckBox*>())
      if (box->text() == text) return box;
    return nullptr;
  }
};

TEST(SettingsWindow, OneWindowOfTheFixedSizeWithSixTabs) {
  Harness h;
  h.window->show();
  QWidget* first = h.window->window();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), QSize(580, 560));
  ASSERT_EQ(h.tabs()->count(), 6);
  EXPECT_EQ(h.tabs()->tabText(3), QStringLiteral("Websites"));
  first->close();
  h.window->show();
  EXPECT_EQ(h.window->window(), first);
  EXPECT_TRUE(first->isVisible());
}

// Each switch stores its key and sets its running service; the switches follow changes made
// elsewhere.
TEST(SettingsWindow, EverySwitchChangesItsKeyAndItsService) {
  Harness h;
  h.window->show();
  const struct {
    const char* text;
    const char* key;
    std::function<bool()> service;
  } switches[] = {
      {"Show website alerts as notifications", DesktopAlertsSetting::kKey, [&] { return h.desktop.desktopEnabled(); }},
      {"Monitor latency and notify when the connection is poor", ConnectionWatchdog::kLatencyKey,
       [&] { return h.watchdog->latencyMonitoringEnabled(); }},
      {"Notify when offline", ConnectionWatchdog::kAlertsKey, [&] { return h.watchdog->alertsEnabled(); }},
      {"Notify about rapid disk space loss", DiskGrowthSettings::kAlertsKey, [&] { return h.disk.alertsEnabled(); }},
      {"Send an anonymous install count", "sendsInstallCount", [&] { return h.controller->sendsInstallCount(); }},
      {"Ask Claude Code for detailed usage", "claudeUsageCommand", [&] { return h.controller->asksClaudeCodeForUsage(); }},
      {"Back up and sync settings through a sync folder", SettingsSync::kEnabledKey, [&] { return h.sync->isEnabled(); }},
  };
  for (const auto& s : switches) {
    SCOPED_TRACE(s.text);
    QCheckBox* box = h.switchNamed(QString::fromUtf8(s.text));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->isEnabled());
    const bool before = box->isChecked();
    EXPECT_EQ(s.service(), before);
    box->click();
    EXPECT_EQ(s.service(), !before);
    EXPECT_EQ(h.defaults.boolValue(s.key), !before);
  }

  // Offline alerts off elsewhere: the switch follows, the latency switch greys out and keeps its value.
  h.watchdog->setAlertsEnabled(true);
  h.watchdog->setLatencyMonitoringEnabled(false);
  h.watchdog->setAlertsEnabled(false);
  EXPECT_FALSE(h.switchNamed(QStringLiteral("Notify when offline"))->isChecked());
  QCheckBox* latency = h.switchNamed(QStringLiteral("Monitor latency and notify when the connection is poor"));
  EXPECT_FALSE(latency->isEnabled());
  EXPECT_FALSE(latency->isChecked());
  // Disk-growth recording off: its alert switch greys out.
  h.defaults.set(DiskGrowthSettings::kEnabledKey, false);
  emit h.disk.changed();
  EXPECT_FALSE(h.switchNamed(QStringLiteral("Notify about rapid disk space loss"))->isEnabled());
}

TEST(SettingsWindow, MenuBarRowsFollowTheMonitorAndSetIt) {
  Harness h;
  h.window->show();
  auto* list = h.window->window()->findChild<QListWidget*>(QStringLiteral("metrics"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count(), 6);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Processor"));
  // Unchecking every row leaves an empty list stored, not an absent key.
  for (int row = 0; row < list->count(); ++row) list->item(row)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(h.quiet.monitor->enabledMetrics().empty());
  EXPECT_EQ(h.defaults.value("enabledSystemMetrics"), nlohmann::json::array());
  // An order that arrives from elsewhere (the sync) rearranges the rows.
  h.quiet.monitor->setMetricOrder({SystemMetric::temperature});
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Temperature"));
  EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
}

// Pictures of every tab, signed out and signed in, for a person to look at: written when
// VESK_SETTINGS_SCREENSHOTS names a folder.
TEST(SettingsWindow, Screenshots) {
  const char* folder = std::getenv("VESK_SETTINGS_SCREENSHOTS");
  if (!folder) GTEST_SKIP() << "set VESK_SETTINGS_SCREENSHOTS to a folder to write the pictures";
  Harness h;
  h.window->show();
  for (const bool signedIn : {false, true}) {
    if (signedIn) {
      h.account.signedIn = AccountModel::Me{"ann@example.com", "team pro", 25, 1};
      emit h.account.changed();
    }
    for (int tab = 0; tab < h.tabs()->count(); ++tab) {
      h.tabs()->setCurrentIndex(tab);
      test::processEvents(std::chrono::milliseconds(100));
      const QImage picture = h.window->window()->grab().toImage();
      ASSERT_FALSE(picture.isNull());
      const QString name = QStringLiteral("%1/%2-%3.png").arg(QString::fromUtf8(folder)).arg(tab + 1)
                               .arg(signedIn ? QStringLiteral("signed-in") : QStringLiteral("signed-out"));
      ASSERT_TRUE(picture.save(name));
    }
  }
}

}  // namespace
}  // namespace vesk
