/*
 * Builds the About page of the settings window. about() only packs the facts and the two widget
 * factories into a page description; the widgets come into being when the page's builder runs,
 * which calls aboutContent(). That fills one form from top to bottom with the header and tip, the
 * version and update status, the release notes and the website link. Both links leave through the
 * caller's openURL.
 */
#include "App/Updates/UpdatesSettingsTabs.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Settings/SettingsForm.h"
#include "App/Settings/SettingsNote.h"
#include "App/Settings/SettingsTexts.h"
#include "PlatformUI/LocalizedText.h"
#include "PlatformUI/Symbols.h"

namespace vesk::UpdatesSettingsTabs {

namespace {
// The product website and the tip link.
const QUrl kWebsite(QStringLiteral("https://vesk.halvendrik.app"));
const QUrl kSupport(QStringLiteral("https://vesk.halvendrik.app/support"));

// The factories are called once per build, so each opening gets fresh widgets that belong to that
// form.
QWidget* aboutContent(const AboutFacts& facts, const std::function<QWidget*()>& makeUpdateStatus,
                      const std::function<QWidget*()>& makeReleaseNotes) {
  auto* form = new SettingsForm;

  auto* intro = form->section({});
  auto* header = new QHBoxLayout;
  header->setSpacing(16);
  auto* icon = new QLabel;
  // The app's icon from the icon theme; without one the header shows the name alone.
  const QIcon appIcon = QIcon::fromTheme(QStringLiteral("app.halvendrik.Vesk"), QApplication::windowIcon());
  icon->setPixmap(appIcon.pixmap(72, 72));
  // A theme may deliver a pixmap smaller than requested; the fixed size keeps the text beside it
  // in the same place.
  icon->setFixedSize(72, 72);
  // The icon is null only if neither the theme nor the application's window icon supplies one.
  icon->setVisible(!appIcon.isNull());
  header->addWidget(icon);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  auto* name = new QLabel(QStringLiteral("Vesk"));
  QFont title = name->font();
  // The size scales with the user's font instead of being fixed: a 10 point label font gives a 16
  // point name.
  title.setPointSizeF(title.pointSizeF() * 1.6);
  title.setWeight(QFont::DemiBold);
  name->setFont(title);
  names->addWidget(name);
  names->addWidget(new SettingsNote(localizedText("System monitoring, AI subscription limits and agent sessions in your tray.")));
  header->addLayout(names, 1);
  intro->addLayout(header);
  auto* tip = new QHBoxLayout;
  tip->setSpacing(12);
  tip->addWidget(new SettingsNote(localizedText("Vesk is made by one developer. A tip helps pay for the server that checks your "
                                       "websites.")), 1);
  auto* support = new QPushButton(symbol(QStringLiteral("cup.and.saucer.fill")), localizedText("Support development"));
  // The form is the connection's context, so the connection ends with it. The lambda owns a copy
  // of openURL because facts is only a reference here.
  QObject::connect(support, &QPushButton::clicked, form, [open = facts.openURL] { open(kSupport); });
  tip->addWidget(support);
  intro->addLayout(tip);

  auto* updateSection = form->section(localizedText("Updates"));
  auto* versionRow = new QFormLayout;
  auto* version = new QLabel(QString::fromStdString(SettingsTexts::versionText(facts.version, facts.build)));
  applyTone(version, SettingsTexts::Tone::note);
  versionRow->addRow(localizedText("Version"), version);
  updateSection->addLayout(versionRow);
  updateSection->addWidget(makeUpdateStatus());

  auto* notes = form->section(localizedText("What's new"));
  notes->addWidget(makeReleaseNotes());

  auto* links = form->section({});
  auto* websiteRow = new QFormLayout;
  // The link shows just the host, while its href carries the full address.
  auto* website = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(kWebsite.toString(), kWebsite.host().toHtmlEscaped()));
  website->setTextFormat(Qt::RichText);
  // With external opening off, QLabel emits linkActivated instead of launching the browser itself,
  // which lets the click go through openURL.
  website->setOpenExternalLinks(false);
  QObject::connect(website, &QLabel::linkActivated, form, [open = facts.openURL] { open(kWebsite); });
  websiteRow->addRow(localizedText("Website"), website);
  links->addLayout(websiteRow);
  form->finish();

  form->refresh();
  return scrolling(form);
}

}  // namespace

SettingsPage about(AboutFacts facts, std::function<QWidget*()> makeUpdateStatus,
                   std::function<QWidget*()> makeReleaseNotes) {
  // The builder owns everything it captures, so the page can be opened long after this call
  // returned, and more than once.
  return {"About", QStringLiteral("info.circle"),
          [facts = std::move(facts), makeUpdateStatus = std::move(makeUpdateStatus),
           makeReleaseNotes = std::move(makeReleaseNotes)] {
            return aboutContent(facts, makeUpdateStatus, makeReleaseNotes);
          },
          {}};
}

}  // namespace vesk::UpdatesSettingsTabs
