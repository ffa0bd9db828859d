#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "App/Settings/AccountModel.h"
#include "App/Settings/DesktopAlertsSetting.h"
#include "App/Settings/DiskGrowthSettings.h"
#include "App/Settings/SettingsForm.h"
#include "App/Settings/SettingsTabs.h"
#include "App/System/ConnectionWatchdog.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "PlatformUI/Symbols.h"

namespace vesk::SettingsTabs {

namespace {
QString text(const char* english) { return QString::fromStdString(localized(english)); }
}  // namespace

QWidget* notifications(const SettingsWindowController::Dependencies& deps) {
  DesktopAlertsSetting& desktop = *deps.desktopAlerts;
  ConnectionWatchdog& watchdog = *deps.watchdog;
  DiskGrowthSettings& disk = *deps.diskGrowth;
  AccountModel& account = *deps.account;
  auto* form = new SettingsForm;

  auto* here = form->section(text("This computer"));
  form->addSwitch(here, text("Show website alerts as notifications"), [&desktop] { return desktop.desktopEnabled(); },
                  [&desktop](bool on) { desktop.setDesktopEnabled(on); });
  form->addSwitch(here, text("Notify when offline"), [&watchdog] { return watchdog.alertsEnabled(); },
                  [&watchdog](bool on) { watchdog.setAlertsEnabled(on); });
  form->addSwitch(here, text("Monitor latency and notify when the connection is poor"),
                  [&watchdog] { return watchdog.latencyMonitoringEnabled(); },
                  [&watchdog](bool on) { watchdog.setLatencyMonitoringEnabled(on); },
                  [&watchdog] { return watchdog.alertsEnabled(); });
  form->addNote(here, QString::fromStdString(LocaleFormat::fill(
                          localized("Latency is checked once a minute with a tiny TCP connection to %@."), {deps.latencyHost})));
  form->addSwitch(here, text("Notify about rapid disk space loss"), [&disk] { return disk.alertsEnabled(); },
                  [&disk](bool on) { disk.setAlertsEnabled(on); }, [&disk] { return disk.isEnabled(); });
  form->addNote(here, text("Disk growth history and its recording switch are in SSD → Cleanup → Disk growth."));

  auto* telegram = form->section(text("Telegram"));
  auto* hint = new QWidget;
  auto* hintRow = new QHBoxLayout(hint);
  hintRow->setContentsMargins(0, 0, 0, 0);
  auto* hintIcon = new QLabel;
  hintIcon->setPixmap(symbol(QStringLiteral("person.crop.circle.badge.exclamationmark")).pixmap(16, 16));
  hintRow->addWidget(hintIcon);
  hintRow->addWidget(new QLabel(text("Sign in to your Vesk account in the Account tab.")), 1);
  telegram->addWidget(hint);
  form->addNote(telegram, text("The Vesk server sends website alerts to Telegram, also while this computer is asleep. "
                               "Create a bot with @BotFather, save its token, send the bot any message and press Find."));
  form->bind([hint, &account] { hint->setVisible(!account.isSignedIn()); });
  form->finish();

  QObject::connect(&desktop, &DesktopAlertsSetting::desktopEnabledChanged, form, &SettingsForm::refresh);
  QObject::connect(&watchdog, &ConnectionWatchdog::alertsEnabledChanged, form, &SettingsForm::refresh);
  QObject::connect(&watchdog, &ConnectionWatchdog::latencyMonitoringEnabledChanged, form, &SettingsForm::refresh);
  QObject::connect(&disk, &DiskGrowthSettings::changed, form, &SettingsForm::refresh);
  QObject::connect(&account, &AccountModel::changed, form, &SettingsForm::refresh);
  form->refresh();
  return scrolling(form);
}

}  // namespace vesk::SettingsTabs
