/*
 * Supplies row builders for the General tab; each returns a function that adds its rows to a given
 * form and section. The switches keep no state of their own: they read and write GeneralSettings
 * or SettingsSync through callbacks, and the form repeats the reads on refresh. The rows backed by
 * GeneralSettings share one observer per form through followApp, while the sync rows connect to
 * their model's signal. The models are captured by reference and must outlive the forms.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Settings/GeneralSettings.h"
#include "App/Settings/SettingsForm.h"
#include "App/Settings/SettingsSync.h"
#include "App/Settings/SettingsTabs.h"
#include "Core/Text/AppLocale.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "PlatformUI/LocalizedText.h"
#include "Shared/Style/SystemColors.h"

namespace vesk::SettingsTabs {

namespace {
// The Claude web app whose usage page the General tab links to.
constexpr const char* kClaudeWebHost = "claude.ai";

// Once per form, however many of its rows show these settings.
void followApp(GeneralSettings& app, SettingsForm& form) {
  // A dynamic property on the form is the mark: the first of launchAtLogin, installCount and
  // usageCommand to run registers the observer, and the others return early. Without it, one
  // change would refresh a form with all three rows three times.
  constexpr const char* kFollows = "vesk.followsGeneralSettings";
  if (form.property(kFollows).toBool()) return;
  form.setProperty(kFollows, true);
  app.observeGeneralSettings(&form, [form = &form] { form->refresh(); });
}
}  // namespace

SettingsRows launchAtLogin(GeneralSettings& app) {
  return [&app](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, localizedText("Launch at login"), [&app] { return app.launchAtLogin(); },
                   [&app](bool on) { app.setLaunchAtLogin(on); }, [&app] { return app.canManageLoginItem(); });
    // Negates the condition that enables the switch above, so the note appears just when the
    // switch is greyed out.
    form.addNote(section, localizedText("Available only when Vesk is installed, not run from a build folder"),
                 [&app] { return !app.canManageLoginItem(); });
    followApp(app, form);
  };
}

SettingsRows installCount(GeneralSettings& app) {
  return [&app](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, localizedText("Send an anonymous install count"), [&app] { return app.sendsInstallCount(); },
                   [&app](bool on) { app.setSendsInstallCount(on); });
    form.addNote(section, localizedText("The hourly update check carries a random ID and the app version, so we know how many "
                               "computers use Vesk. It isn't linked to your account, and no IP address is stored."));
    followApp(app, form);
  };
}

SettingsRows usageCommand(GeneralSettings& app, OpenURL openURL) {
  return [&app, openURL = std::move(openURL)](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, localizedText("Ask Claude Code for detailed usage"), [&app] { return app.asksClaudeCodeForUsage(); },
                   [&app](bool on) { app.setAsksClaudeCodeForUsage(on); });
    // The host is put in after the lookup, so the translation key keeps its %@ and does not depend
    // on the host.
    form.addNote(section, QString::fromStdString(LocaleFormat::fill(
                              localized("Every few minutes Vesk runs Claude Code's own /usage command for your plan size, "
                                        "weekly limits per model and use from the Claude app or %@. It needs "
                                        "Claude Code installed and signed in, uses no tokens, and Vesk never touches your "
                                        "Claude sign-in."),
                              {kClaudeWebHost})));
    auto* usageLink =
        new QPushButton(QString::fromStdString(LocaleFormat::fill(localized("Open usage on %@"), {kClaudeWebHost})));
    // Flat and left aligned, the button reads as a text link. Its colour is taken once, when the
    // row is built.
    usageLink->setFlat(true);
    usageLink->setCursor(Qt::PointingHandCursor);
    usageLink->setStyleSheet(
        QStringLiteral("color: %1; text-align: left; padding: 0").arg(SystemColors::blue().name()));
    // openURL is copied, not moved, since the builder may run for more than one form.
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
    form.addSwitch(section, localizedText("Back up and sync settings through a sync folder"),
                   [&sync] { return sync.isAvailable() && sync.isEnabled(); }, [&sync](bool on) { sync.setEnabled(on); },
                   [&sync] { return sync.isAvailable(); });
    auto* folderRow = new QHBoxLayout;
    auto* folder = new QLineEdit;
    // The field only displays the folder; a change goes through the button, and an empty path lets
    // the placeholder show.
    folder->setReadOnly(true);
    folder->setFocusPolicy(Qt::NoFocus);
    folder->setPlaceholderText(localizedText("No folder chosen"));
    auto* choose = new QPushButton(localizedText("Choose…"));
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(choose);
    section->addLayout(folderRow);
    QObject::connect(choose, &QPushButton::clicked, &form, [&sync, choose, chooseFolder] {
      const QString picked = chooseFolder(choose->window(), QString::fromStdString(sync.syncFolder().string()));
      // An empty result means no folder was picked, so the present one stays.
      if (!picked.isEmpty()) sync.setSyncFolder(picked.toStdString());
    });
    form.bind([&sync, folder] { folder->setText(QString::fromStdString(sync.syncFolder().string())); });
    // now is called at each refresh, so the line is worked out from the time of the refresh and
    // not of the build.
    form.addLine(section, [&sync, now] {
      return SettingsTexts::syncStatus(sync.isAvailable(), sync.isEnabled(), sync.lastSynced(), sync.lastError(), now(),
                                       AppLocale::current());
    });
    form.addNote(section, localizedText("Your panel items, alert switches and session tracking are saved to a Vesk folder "
                               "in the sync folder and restored on your other computers that use it."));
    // UniqueConnection drops a repeat of the same signal and slot, so a form given these rows
    // twice still refreshes once per change. This needs refresh to be a member function, as Qt
    // can't compare lambdas.
    QObject::connect(&sync, &SettingsSync::changed, &form, &SettingsForm::refresh, Qt::UniqueConnection);
  };
}

}  // namespace vesk::SettingsTabs
