#include "App/Settings/SettingsWindowController.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QTabWidget>

#include "tests/App/Settings/SettingsHarness.h"

namespace vesk {
namespace {

using test::Harness;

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

// The window opens where it was last closed, in this run or the next; a place that is on no
// screen any more gives the centred window.
TEST(SettingsWindow, OpensWhereItWasLastClosed) {
  Harness h;
  h.window->show();
  const QPoint centred = h.window->window()->pos();
  const QPoint moved = centred + QPoint(-40, 30);
  h.window->window()->move(moved);
  h.window->window()->close();
  h.window->show();
  EXPECT_EQ(h.window->window()->pos(), moved);
  h.window->window()->close();

  const struct {
    const char* name;
    nlohmann::json stored;
    QPoint expected;
  } cases[] = {
      {"closed in the last run", nlohmann::json::array({moved.x(), moved.y()}), moved},
      {"off every screen", nlohmann::json::array({-30000, -30000}), centred},
      {"not a place", "somewhere", centred},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.defaults.set(SettingsWindowController::kOriginKey, c.stored);
    SettingsWindowController next(h.dependencies);
    next.show();
    EXPECT_EQ(next.window()->pos(), c.expected);
  }
}

// The keyboard as in the desktop's dialogs: Return or the keypad's Enter presses the focused
// button (a switch flips, as with Space), and Escape or Ctrl+W close the window as its close
// button does.
TEST(SettingsWindow, EnterPressesTheFocusedButtonAndEscapeOrCtrlWClose) {
  Harness h;
  h.window->show();
  QWidget& window = *h.window->window();
  QCheckBox* offline = h.switchNamed(QStringLiteral("Notify when offline"));
  ASSERT_TRUE(offline);
  for (int tab = 0; tab < h.tabs()->count(); ++tab)
    if (h.tabs()->widget(tab)->isAncestorOf(offline)) h.tabs()->setCurrentIndex(tab);
  const bool before = offline->isChecked();
  offline->setFocus();
  ASSERT_EQ(window.focusWidget(), offline);
  test::pressKey(window, Qt::Key_Return);
  EXPECT_EQ(h.watchdog->alertsEnabled(), !before);
  test::pressKey(window, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(h.watchdog->alertsEnabled(), before);
  EXPECT_TRUE(window.isVisible());

  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_W, Qt::ControlModifier}}) {
    h.window->show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));  // the keyboard's window
    test::pressKey(window, key, modifiers);
    EXPECT_FALSE(window.isVisible()) << key;
  }
  h.window->show();
  EXPECT_EQ(h.window->window(), &window);  // closed, not gone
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
      {"Show website alerts as notifications", AlertNotifier::kDesktopEnabledKey, [&] { return h.desktop.desktopEnabled(); }},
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
  // Disk-growth recording switched off (on the disk growth screen): the alert switch greys out,
  // keeps its value, and the tab says recording is paused.
  const auto pausedNote = [&] {
    for (auto* label : h.window->window()->findChildren<QLabel*>())
      if (label->text() == QStringLiteral("Recording is paused. Saved history is kept.")) return label;
    return static_cast<QLabel*>(nullptr);
  };
  ASSERT_TRUE(pausedNote());
  EXPECT_TRUE(pausedNote()->isHidden());
  h.disk.setEnabled(false);
  EXPECT_EQ(h.defaults.boolValue(DiskGrowthSettings::kEnabledKey), false);
  QCheckBox* diskAlerts = h.switchNamed(QStringLiteral("Notify about rapid disk space loss"));
  EXPECT_FALSE(diskAlerts->isEnabled());
  EXPECT_EQ(diskAlerts->isChecked(), h.disk.alertsEnabled());
  EXPECT_FALSE(pausedNote()->isHidden());
  h.disk.setEnabled(true);
  EXPECT_TRUE(diskAlerts->isEnabled());
}

// The usage command's note says what the command reads in words every user knows: no model
// name as an example.
TEST(SettingsWindow, TheUsageCommandNoteSaysWhatItReads) {
  Harness h;
  h.window->show();
  QStringList notes;
  for (auto* label : h.window->window()->findChildren<QLabel*>())
    if (label->text().startsWith(QStringLiteral("Every few minutes Vesk runs Claude Code's own /usage command")))
      notes << label->text();
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes[0], QStringLiteral("Every few minutes Vesk runs Claude Code's own /usage command for your plan size, "
                                     "weekly limits per model and use from the Claude app or claude.ai. It needs Claude "
                                     "Code installed and signed in, uses no tokens, and Vesk never touches your Claude "
                                     "sign-in."));
}

// With no sync folder nothing is synced, so the switch shows off, greyed, whatever was stored;
// the folder chooser stays usable, and with a folder the stored choice shows again.
TEST(SettingsWindow, TheSyncSwitchShowsOffWithoutAFolder) {
  Harness h;
  h.window->show();
  const auto folder = h.quiet.home.root() / "Sync";
  std::filesystem::create_directories(folder);
  h.sync->setEnabled(true);
  h.sync->setSyncFolder({});
  QCheckBox* box = h.switchNamed(QStringLiteral("Back up and sync settings through a sync folder"));
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(box->isEnabled());
  EXPECT_TRUE(h.sync->isEnabled());
  QPushButton* choose = nullptr;
  for (auto* button : h.window->window()->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Choose…")) choose = button;
  ASSERT_TRUE(choose);
  EXPECT_TRUE(choose->isEnabled());
  h.sync->setSyncFolder(folder);
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(box->isEnabled());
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
  // A metric this computer has no source for says so beside its name and keeps its tick.
  h.quiet.monitor->setEnabledMetrics({SystemMetric::temperature});
  h.quiet.lacks({SystemMetric::temperature});
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Temperature \u2014 not available on this computer"));
  EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("Processor"));
}

TEST(SettingsWindow, TelegramRowsNeedAnAccountAndSaveOnlyThroughTheirButtons) {
  Harness h;
  h.telegram.storedChat = "42";
  h.window->show();
  h.tabs()->setCurrentIndex(4);
  auto* chatID = h.window->window()->findChild<QLineEdit*>(QStringLiteral("chatID"));
  auto* token = h.window->window()->findChild<QLineEdit*>(QStringLiteral("botToken"));
  ASSERT_TRUE(chatID && token);
  EXPECT_FALSE(chatID->isVisibleTo(h.window->window()));
  EXPECT_EQ(h.telegram.loads, 0);

  // Signing in shows the rows and loads the server's chat id into the field.
  h.account.signedIn = AccountModel::Me{"ann@example.com", "pro", 10, 5};
  emit h.account.changed();
  EXPECT_TRUE(chatID->isVisibleTo(h.window->window()));
  EXPECT_EQ(h.telegram.loads, 1);
  EXPECT_EQ(chatID->text(), QStringLiteral("42"));

  auto* find = h.window->window()->findChild<QPushButton*>(QStringLiteral("findChats"));
  auto* saveChat = h.window->window()->findChild<QPushButton*>(QStringLiteral("saveChatID"));
  ASSERT_TRUE(find && saveChat);
  EXPECT_FALSE(find->isEnabled());      // no token typed
  EXPECT_FALSE(saveChat->isEnabled());  // the field holds what the server holds

  // Three chats: the first fills the field, the picker offers all and a choice replaces it.
  h.telegram.found = {{-1001, "Ops"}, {7, "@ann"}, {8, "Bo Li"}};
  token->setText(QStringLiteral("123456:abcdefghijklmnopqrstuvwxyz0123456"));
  ASSERT_TRUE(find->isEnabled());
  find->click();
  EXPECT_EQ(chatID->text(), QStringLiteral("-1001"));
  auto* picker = h.window->window()->findChild<QComboBox*>();
  ASSERT_TRUE(picker);
  EXPECT_TRUE(picker->isVisibleTo(h.window->window()));
  picker->setCurrentIndex(2);
  EXPECT_EQ(chatID->text(), QStringLiteral("8"));
  EXPECT_EQ(h.telegram.storedChat, "42");  // nothing saved yet
  ASSERT_TRUE(saveChat->isEnabled());
  saveChat->click();
  EXPECT_EQ(h.telegram.storedChat, "8");
  EXPECT_FALSE(saveChat->isEnabled());
}

}  // namespace
}  // namespace vesk
