#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/AgentUpkeep.h"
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

void followApp(AppController& app, SettingsForm& form) {
  QObject::connect(&app, &AppController::settingsChanged, &form, &SettingsForm::refresh, Qt::UniqueConnection);
}
void followAgents(AgentUpkeep& agents, SettingsForm& form) {
  QObject::connect(&agents, &AgentUpkeep::changed, &form, &SettingsForm::refresh, Qt::UniqueConnection);
}
}  // namespace

SettingsRows launchAtLogin(AppController& app) {
  return [&app](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, text("Launch at login"), [&app] { return app.launchAtLogin(); },
                   [&app](bool on) { app.setLaunchAtLogin(on); }, [&app] { return app.canManageLoginItem(); });
    form.addNote(section, text("Available only when Vesk is installed, not run from a build folder"),
                 [&app] { return !app.canManageLoginItem(); });
    followApp(app, form);
  };
}

SettingsRows sessionTracking(AgentUpkeep& agents) {
  return [&agents](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, text("Track agent sessions"), [&agents] { return agents.tracksSessions(); },
                   [&agents](bool on) { agents.setTracksSessions(on); });
    form.addNote(section,
                 text("Adds hooks to Claude Code and Codex so the AI Sessions widget shows running and finished tasks"));
    form.addLine(section, [&agents]() -> std::optional<SettingsTexts::Line> {
      if (!agents.tracksSessions() || !agents.codexHooksNeedApproval()) return std::nullopt;
      return SettingsTexts::Line{localized("Codex hooks need approval: run codex, type /hooks and trust the vesk-hook "
                                           "entries, then restart the Codex app."),
                                 SettingsTexts::Tone::plain};
    })->setStyleSheet(QStringLiteral("color: %1").arg(SystemColors::orange().name()));
    form.addLine(section, [&agents]() -> std::optional<SettingsTexts::Line> {
      if (!agents.sessionTrackingError()) return std::nullopt;
      return SettingsTexts::Line{*agents.sessionTrackingError(), SettingsTexts::Tone::error};
    });
    followAgents(agents, form);
  };
}

SettingsRows installCount(AppController& app) {
  return [&app](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, text("Send an anonymous install count"), [&app] { return app.sendsInstallCount(); },
                   [&app](bool on) { app.setSendsInstallCount(on); });
    form.addNote(section, text("The hourly update check carries a random ID and the app version, so we know how many "
                               "computers use Vesk. It isn't linked to your account, and no IP address is stored."));
    followApp(app, form);
  };
}

SettingsRows claudeLimits(AgentUpkeep& agents) {
  return [&agents](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, text("Read Claude limits from Claude Code"), [&agents] { return agents.readsClaudeLimits(); },
                   [&agents](bool on) { agents.setReadsClaudeLimits(on); });
    form.addLine(section, [&agents]() -> std::optional<SettingsTexts::Line> {
      if (!agents.claudeLimitsError()) return std::nullopt;
      return SettingsTexts::Line{*agents.claudeLimitsError(), SettingsTexts::Tone::error};
    });
    form.addNote(section, text("Claude Code passes your plan's 5-hour and weekly usage to its status line. Vesk adds "
                               "itself there and keeps showing your own status line if you have one."));
    followAgents(agents, form);
  };
}

SettingsRows usageCommand(AppController& app, OpenURL openURL) {
  return [&app, openURL = std::move(openURL)](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, text("Ask Claude Code for detailed usage"), [&app] { return app.asksClaudeCodeForUsage(); },
                   [&app](bool on) { app.setAsksClaudeCodeForUsage(on); });
    form.addNote(section, QString::fromStdString(LocaleFormat::fill(
                              localized("Every few minutes Vesk runs Claude Code's own /usage command for your plan size, "
                                        "per-model weekly limits (e.g. Fable) and use from the Claude app or %@. It needs "
                                        "Claude Code installed and signed in, uses no tokens, and Vesk never touches your "
                                        "Claude sign-in."),
                              {kClaudeWebHost})));
    auto* usageLink =
        new QPushButton(QString::fromStdString(LocaleFormat::fill(localized("Open usage on %@"), {kClaudeWebHost})));
    usageLink->setFlat(true);
    usageLink->setCursor(Qt::PointingHandCursor);
    usageLink->setStyleSheet(
        QStringLiteral("color: %1; text-align: left; padding: 0").arg(SystemColors::blue().name()));
    QObject::connect(usageLink, &QPushButton::clicked, &form, [openURL] {
      openURL(QUrl(QStringLiteral("https://%1/settings/usage").arg(QLatin1String(kClaudeWebHost))));
    });
    section->addWidget(usageLink, 0, Qt::AlignLeft);
    followApp(app, form);
  };
}

SettingsRows settingsSync(SettingsSync& sync, ChooseFolder chooseFolder, Now now) {
  return [&sync, chooseFolder = std::move(chooseFolder), now = std::move(now)](SettingsForm& form, QVBoxLayout* section) {
    // Without a folder nothing syncs, so the switch shows off; choosing a folder is the way in.
    form.addSwitch(section, text("Back up and sync settings through a sync folder"),
                   [&sync] { return sync.isAvailable() && sync.isEnabled(); }, [&sync](bool on) { sync.setEnabled(on); },
                   [&sync] { return sync.isAvailable(); });
    auto* folderRow = new QHBoxLayout;
    auto* folder = new QLineEdit;
    folder->setReadOnly(true);
    folder->setFocusPolicy(Qt::NoFocus);
    folder->setPlaceholderText(text("No folder chosen"));
    auto* choose = new QPushButton(text("Choose…"));
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(choose);
    section->addLayout(folderRow);
    QObject::connect(choose, &QPushButton::clicked, &form, [&sync, choose, chooseFolder] {
      const QString picked = chooseFolder(choose->window(), QString::fromStdString(sync.syncFolder().string()));
      if (!picked.isEmpty()) sync.setSyncFolder(picked.toStdString());
    });
    form.bind([&sync, folder] { folder->setText(QString::fromStdString(sync.syncFolder().string())); });
    form.addLine(section, [&sync, now] {
      return SettingsTexts::syncStatus(sync.isAvailable(), sync.isEnabled(), sync.lastSynced(), sync.lastError(), now(),
                                       AppLocale::current());
    });
    form.addNote(section, text("Your panel items, alert switches and session tracking are saved to a Vesk folder "
                               "in the sync folder and restored on your other computers that use it."));
    QObject::connect(&sync, &SettingsSync::changed, &form, &SettingsForm::refresh, Qt::UniqueConnection);
  };
}

}  // namespace vesk::SettingsTabs
