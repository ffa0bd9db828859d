#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/AppController.h"
#include "App/Settings/SettingsForm.h"
#include "App/Settings/SettingsSync.h"
#include "App/Settings/SettingsTabs.h"
#include "Core/Text/AppLocale.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "Shared/Style/SystemColors.h"

namespace vesk::SettingsTabs {

namespace {
QString text(const char* english) { return QString::fromStdString(localized(english)); }
// The Claude web app whose usage page the General tab links to.
constexpr const char* kClaudeWebHost = "claude.ai";
}  // namespace

QWidget* general(const SettingsWindowController::Dependencies& deps) {
  AppController& app = *deps.controller;
  SettingsSync& sync = *deps.sync;
  auto* form = new SettingsForm;

  auto* main = form->section({});
  form->addSwitch(main, text("Launch at login"), [&app] { return app.launchAtLogin(); },
                  [&app](bool on) { app.setLaunchAtLogin(on); }, [&app] { return app.canManageLoginItem(); });
  form->addNote(main, text("Available only when Vesk is installed, not run from a build folder"),
                [&app] { return !app.canManageLoginItem(); });
  form->addSwitch(main, text("Track agent sessions"), [&app] { return app.tracksSessions(); },
                  [&app](bool on) { app.setTracksSessions(on); });
  form->addNote(main, text("Adds hooks to Claude Code and Codex so the AI Sessions widget shows running and finished tasks"));
  form->addLine(main, [&app]() -> std::optional<SettingsTexts::Line> {
    if (!app.tracksSessions() || !app.codexHooksNeedApproval()) return std::nullopt;
    return SettingsTexts::Line{localized("Codex hooks need approval: run codex, type /hooks and trust the vesk-hook "
                                         "entries, then restart the Codex app."),
                               SettingsTexts::Tone::plain};
  })->setStyleSheet(QStringLiteral("color: %1").arg(SystemColors::orange().name()));
  form->addLine(main, [&app]() -> std::optional<SettingsTexts::Line> {
    if (!app.sessionTrackingError()) return std::nullopt;
    return SettingsTexts::Line{*app.sessionTrackingError(), SettingsTexts::Tone::error};
  });
  form->addSwitch(main, text("Send an anonymous install count"), [&app] { return app.sendsInstallCount(); },
                  [&app](bool on) { app.setSendsInstallCount(on); });
  form->addNote(main, text("The hourly update check carries a random ID and the app version, so we know how many "
                           "computers use Vesk. It isn't linked to your account, and no IP address is stored."));

  auto* claude = form->section(text("Claude"));
  form->addSwitch(claude, text("Read Claude limits from Claude Code"), [&app] { return app.readsClaudeLimits(); },
                  [&app](bool on) { app.setReadsClaudeLimits(on); });
  form->addLine(claude, [&app]() -> std::optional<SettingsTexts::Line> {
    if (!app.claudeLimitsError()) return std::nullopt;
    return SettingsTexts::Line{*app.claudeLimitsError(), SettingsTexts::Tone::error};
  });
  form->addNote(claude, text("Claude Code passes your plan's 5-hour and weekly usage to its status line. Vesk adds "
                             "itself there and keeps showing your own status line if you have one."));
  form->addSwitch(claude, text("Ask Claude Code for detailed usage"), [&app] { return app.asksClaudeCodeForUsage(); },
                  [&app](bool on) { app.setAsksClaudeCodeForUsage(on); });
  form->addNote(claude, QString::fromStdString(LocaleFormat::fill(
                            localized("Every few minutes Vesk runs Claude Code's own /usage command for your plan size, "
                                      "per-model weekly limits (e.g. Fable) and use from the Claude app or %@. It needs "
                                      "Claude Code installed and signed in, uses no tokens, and Vesk never touches your "
                                      "Claude sign-in."),
                            {kClaudeWebHost})));
  auto* usageLink = new QPushButton(QString::fromStdString(LocaleFormat::fill(localized("Open usage on %@"), {kClaudeWebHost})));
  usageLink->setFlat(true);
  usageLink->setCursor(Qt::PointingHandCursor);
  usageLink->setStyleSheet(QStringLiteral("color: %1; text-align: left; padding: 0").arg(SystemColors::blue().name()));
  QObject::connect(usageLink, &QPushButton::clicked, form, [open = deps.openURL] {
    open(QUrl(QStringLiteral("https://%1/settings/usage").arg(QLatin1String(kClaudeWebHost))));
  });
  claude->addWidget(usageLink, 0, Qt::AlignLeft);

  auto* syncing = form->section(text("Sync"));
  form->addSwitch(syncing, text("Back up and sync settings through a sync folder"), [&sync] { return sync.isEnabled(); },
                  [&sync](bool on) { sync.setEnabled(on); }, [&sync] { return sync.isAvailable(); });
  auto* folderRow = new QHBoxLayout;
  auto* folder = new QLineEdit;
  folder->setReadOnly(true);
  folder->setFocusPolicy(Qt::NoFocus);
  folder->setPlaceholderText(text("No folder chosen"));
  auto* choose = new QPushButton(text("Choose…"));
  folderRow->addWidget(folder, 1);
  folderRow->addWidget(choose);
  syncing->addLayout(folderRow);
  QObject::connect(choose, &QPushButton::clicked, form, [&sync, choose, ask = deps.chooseFolder] {
    const QString picked = ask(choose->window(), QString::fromStdString(sync.syncFolder().string()));
    if (!picked.isEmpty()) sync.setSyncFolder(picked.toStdString());
  });
  form->bind([&sync, folder] { folder->setText(QString::fromStdString(sync.syncFolder().string())); });
  form->addLine(syncing, [&sync, clock = deps.now] {
    return SettingsTexts::syncStatus(sync.isAvailable(), sync.isEnabled(), sync.lastSynced(), sync.lastError(), clock(),
                                     AppLocale::current());
  });
  form->addNote(syncing, text("Your menu bar items, alert switches and session tracking are saved to a Vesk folder "
                              "in the sync folder and restored on your other computers that use it."));
  form->finish();

  QObject::connect(&app, &OverviewModel::agentStateChanged, form, &SettingsForm::refresh);
  QObject::connect(&app, &AppController::settingsChanged, form, &SettingsForm::refresh);
  QObject::connect(&sync, &SettingsSync::changed, form, &SettingsForm::refresh);
  form->refresh();
  return scrolling(form);
}

}  // namespace vesk::SettingsTabs
