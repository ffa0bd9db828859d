/*
 * Builds the About page: app name and tip button, version and update status, release notes and
 * website. about only returns a page description whose builder makes the widgets when called;
 * aboutContent then lays out the sections and registers one binding for the update row. The
 * closing refresh fills that row for the first time, and later the model's changed signal does.
 * Links leave through facts.openURL.
 */
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Settings/SettingsForm.h"
#include "App/Settings/SettingsNote.h"
#include "App/Settings/SettingsTabs.h"
#include "App/Settings/UpdateCheckModel.h"
#include "Core/Text/AppLocale.h"
#include "Platform/StringTable.h"
#include "PlatformUI/Symbols.h"

namespace vesk::SettingsTabs {

namespace {
QString text(const char* english) { return QString::fromStdString(localized(english)); }
// The product website and the tip link.
const QUrl kWebsite(QStringLiteral("https://vesk.halvendrik.app"));
const QUrl kSupport(QStringLiteral("https://vesk.halvendrik.app/support"));


QWidget* aboutContent(UpdateCheckModel& updates, const AboutFacts& facts) {
  auto* form = new SettingsForm;

  auto* intro = form->section({});
  auto* header = new QHBoxLayout;
  header->setSpacing(16);
  auto* icon = new QLabel;
  // The app's icon from the icon theme; without one the header shows the name alone.
  const QIcon appIcon = QIcon::fromTheme(QStringLiteral("app.halvendrik.Vesk"), QApplication::windowIcon());
  icon->setPixmap(appIcon.pixmap(72, 72));
  icon->setFixedSize(72, 72);
  icon->setVisible(!appIcon.isNull());
  header->addWidget(icon);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  auto* name = new QLabel(QStringLiteral("Vesk"));
  QFont title = name->font();
  // Scaled from the label's own font, so it follows the user's text size: 10 pt becomes 16 pt.
  title.setPointSizeF(title.pointSizeF() * 1.6);
  title.setWeight(QFont::DemiBold);
  name->setFont(title);
  names->addWidget(name);
  names->addWidget(new SettingsNote(text("System monitoring, AI subscription limits and agent sessions in your tray.")));
  header->addLayout(names, 1);
  intro->addLayout(header);
  auto* tip = new QHBoxLayout;
  tip->setSpacing(12);
  tip->addWidget(new SettingsNote(text("Vesk is made by one developer. A tip helps pay for the server that checks your "
                                       "websites.")), 1);
  auto* support = new QPushButton(symbol(QStringLiteral("cup.and.saucer.fill")), text("Support development"));
  // openURL is copied, because facts is only a reference here and the click comes after this
  // function has returned.
  QObject::connect(support, &QPushButton::clicked, form, [open = facts.openURL] { open(kSupport); });
  tip->addWidget(support);
  intro->addLayout(tip);

  auto* updateSection = form->section(text("Updates"));
  auto* versionRow = new QFormLayout;
  auto* version = new QLabel(QString::fromStdString(SettingsTexts::versionText(facts.version, facts.build)));
  applyTone(version, SettingsTexts::Tone::note);
  versionRow->addRow(text("Version"), version);
  updateSection->addLayout(versionRow);
  auto* statusRow = new QHBoxLayout;
  auto* status = new QLabel;
  // Plain text keeps markup in an error message from being interpreted.
  status->setTextFormat(Qt::PlainText);
  status->setWordWrap(true);
  auto* check = new QPushButton(text("Check for updates"));
  statusRow->addWidget(status, 1, Qt::AlignTop);
  statusRow->addWidget(check, 0, Qt::AlignTop);
  updateSection->addLayout(statusRow);
  QObject::connect(check, &QPushButton::clicked, form, [&updates] { updates.check(); });
  // The model is held by reference and must outlive the form. now is copied and called at each
  // refresh, so the status line is worked out from the current time.
  form->bind([status, check, &updates, now = facts.now] {
    const auto line = SettingsTexts::updateStatus(updates.decision(), updates.offeredVersion(), updates.lastCheck(),
                                                  updates.checkError(), now(), AppLocale::current());
    status->setText(QString::fromStdString(line.text));
    applyTone(status, line.tone);
    // The button shows only for an upToDate decision and is greyed out during a check, so a second
    // click can't start another.
    check->setVisible(updates.decision() == UpdateDecision::Kind::upToDate);
    check->setEnabled(!updates.isChecking());
  });

  auto* notes = form->section(text("What's new"));
  notes->addWidget(new SettingsNote(text("Release notes appear here once this build checks for updates.")));

  auto* links = form->section({});
  auto* websiteRow = new QFormLayout;
  auto* website = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(kWebsite.toString(), kWebsite.host().toHtmlEscaped()));
  website->setTextFormat(Qt::RichText);
  // With true, QLabel would open the link itself without emitting linkActivated, and facts.openURL
  // would be bypassed.
  website->setOpenExternalLinks(false);
  QObject::connect(website, &QLabel::linkActivated, form, [open = facts.openURL] { open(kWebsite); });
  websiteRow->addRow(text("Website"), website);
  links->addLayout(websiteRow);
  form->finish();

  QObject::connect(&updates, &UpdateCheckModel::changed, form, &SettingsForm::refresh);
  // Has to come after the binding is registered; without it the status would stay blank until the
  // model's next change.
  form->refresh();
  return scrolling(form);
}

}  // namespace

SettingsPage about(UpdateCheckModel& updates, AboutFacts facts) {
  // The builder owns the facts and passes them on by const reference; updates stays a reference
  // and has to outlive the page.
  return {"About", QStringLiteral("info.circle"), [&updates, facts = std::move(facts)] { return aboutContent(updates, facts); },
          {}};
}

}  // namespace vesk::SettingsTabs
