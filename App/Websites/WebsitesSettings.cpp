/*
 * Draws the Websites tab from the monitor's current state and builds it anew when that state
 * changes. Signals of the monitor and of its cloud lead to rebuild, which replaces body_ with
 * either the sign-in note or the list, the add form and the interval section. The widgets are
 * short-lived, so the typed texts, the last input error and the running-add flag are kept in the
 * view and put back by addForm and refreshForm. User actions go to the monitor, whose signals
 * bring the new state back here.
 */
#include "App/Websites/WebsitesSettings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "App/Websites/SiteEditor.h"
#include "App/Websites/SiteHistoryView.h"
#include "App/Websites/SiteRow.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "PlatformUI/LocalizedText.h"
#include "PlatformUI/Symbols.h"
#include "PlatformUI/WidgetSwap.h"
#include "Shared/Style/Emphasis.h"
#include "Shared/Style/SystemColors.h"
#include "Shared/Usage/UsageFonts.h"

namespace vesk {
namespace {

QLabel* note(const std::string& value, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(UsageFonts::caption());
  label->setWordWrap(true);
  UsageFonts::setText(label, value, emphasized(parent->palette().color(QPalette::WindowText), Emphasis::secondary));
  return label;
}

QProgressBar* spinner(QWidget* parent) {
  auto* busy = new QProgressBar(parent);
  // An equal minimum and maximum of 0 makes Qt show a moving busy bar instead of a percentage.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setMaximumWidth(60);
  return busy;
}

}  // namespace

// Choices below the plan's minimum stay in the list but are marked as not selectable. With a
// minimum of 5, a choice of 5 can be picked, and one of 4 could not.
std::vector<WebsitesSettings::IntervalChoice> WebsitesSettings::intervalChoices(std::int64_t planMinimum) {
  std::vector<IntervalChoice> out;
  for (auto minutes : WebsiteMonitor::kIntervalChoices) {
    out.push_back({minutes, std::to_string(minutes) + " min", minutes >= planMinimum});
  }
  return out;
}

WebsitesSettings::WebsitesSettings(WebsiteMonitor& monitor, std::function<std::string()> locale, QWidget* parent)
    : QWidget(parent), monitor_(monitor), locale_(std::move(locale)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  // The connections are queued, so rebuild runs from the event loop and not inside the monitor's
  // emit. A change can start from a button in the very body that rebuild replaces, and that
  // button's handler must return first. Several signals in a row cause several rebuilds, each
  // reading the monitor's state at that time.
  for (auto signal : {&WebsiteMonitor::sitesChanged, &WebsiteMonitor::statesChanged, &WebsiteMonitor::isSyncingChanged,
                      &WebsiteMonitor::lastErrorChanged, &WebsiteMonitor::intervalMinutesChanged})
    connect(&monitor_, signal, this, &WebsitesSettings::rebuild, Qt::QueuedConnection);
  connect(&monitor_.cloud(), &WebsiteCloud::accountChanged, this, &WebsitesSettings::rebuild, Qt::QueuedConnection);
  // The first drawing is made directly, as no signal announces the state the monitor already has.
  rebuild();
}

// Replaces the whole body. Pointers to widgets inside it are valid only until the next rebuild, so
// code that runs later must read the members again and not keep the widgets.
void WebsitesSettings::rebuild() {
  WidgetSwap::retire(*column_, body_);
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("websitesTab"));
  auto* layout = new QVBoxLayout(body_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  if (!monitor_.cloud().isSignedIn()) {
    // The signed-out body has none of these widgets, so the pointers must not keep naming the old
    // ones. A null add_ also tells refreshForm and addSite that there is no form; error_ and
    // adding_ are not reset here and may be used only after that check.
    address_ = name_ = keyword_ = nullptr;
    add_ = nullptr;
    interval_ = nullptr;
    layout->addWidget(signedOut());
  } else {
    layout->addWidget(siteList());
    layout->addWidget(addForm());
    layout->addWidget(intervalSection());
  }
  layout->addStretch(1);
  column_->addWidget(body_);
}

QWidget* WebsitesSettings::signedOut() {
  auto* section = new QGroupBox(body_);
  section->setObjectName(QStringLiteral("signedOut"));
  auto* layout = new QVBoxLayout(section);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel(section);
  icon->setPixmap(Symbols::tinted(QStringLiteral("person.crop.circle.badge.exclamationmark"), QSize(16, 16),
                                  devicePixelRatioF(), palette().color(QPalette::WindowText)));
  row->addWidget(icon);
  row->addWidget(new QLabel(localizedText("Sign in to your Vesk account in the Account tab."), section), 1);
  layout->addLayout(row);
  layout->addWidget(note(localized("Websites are checked by the Vesk server around the clock, even when this computer is "
                                   "asleep, and alerts go to Telegram."),
                         section));
  return section;
}

QWidget* WebsitesSettings::siteList() {
  const auto plan = monitor_.cloud().plan();
  auto* section = new QGroupBox(body_);
  section->setObjectName(QStringLiteral("siteList"));
  auto* layout = new QVBoxLayout(section);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(localizedText("Websites"), section);
  QFont bold = title->font();
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  header->addWidget(title);
  header->addStretch(1);
  // Without a plan the limit is shown as 0.
  auto* count = note(LocaleFormat::fill(localized("%lld of %lld"), {std::to_string(monitor_.sites().size()),
                                                                    std::to_string(plan ? plan->maxSites : 0)}),
                     section);
  count->setObjectName(QStringLiteral("count"));
  count->setWordWrap(false);
  header->addWidget(count);
  layout->addLayout(header);
  // Taken once, so that all rows measure their times against the same moment.
  const auto now = std::chrono::system_clock::now();
  if (monitor_.sites().empty()) {
    auto* empty = note(localized("Add a site below. The Vesk server checks it around the clock."), section);
    empty->setObjectName(QStringLiteral("empty"));
    layout->addWidget(empty);
  }
  for (const auto& site : monitor_.sites()) {
    // The callbacks capture the site by value, because they run long after this loop, when a
    // reference into the monitor's list could be stale.
    layout->addWidget(new SiteRow(site, monitor_.state(site), monitor_, [this, site] { showHistory(site); },
                                  [this, site] { edit(site); }, now, locale_(), section));
  }
  if (const auto& error = monitor_.lastError()) {
    auto* label = new QLabel(section);
    label->setObjectName(QStringLiteral("lastError"));
    label->setWordWrap(true);
    UsageFonts::setText(label, *error, SystemColors::red());
    layout->addWidget(label);
  }
  return section;
}

QWidget* WebsitesSettings::addForm() {
  auto* section = new QGroupBox(localizedText("Add website"), body_);
  section->setObjectName(QStringLiteral("addForm"));
  auto* layout = new QVBoxLayout(section);
  auto* fields = new QFormLayout;
  // The fields start from the saved texts, so a rebuild in the middle of typing loses no text.
  // They are connected to textChanged only further down, when all three exist, because the handler
  // reads all of them.
  address_ = new QLineEdit(address_text_, section);
  address_->setPlaceholderText(QString::fromLatin1(SiteEditor::kAddressPlaceholder));
  name_ = new QLineEdit(name_text_, section);
  name_->setPlaceholderText(localizedText("My website"));
  keyword_ = new QLineEdit(keyword_text_, section);
  keyword_->setPlaceholderText(localizedText("e.g. Sign in"));
  fields->addRow(localizedText("Address"), address_);
  fields->addRow(localizedText("Name (optional)"), name_);
  fields->addRow(localizedText("Required text on the page (optional)"), keyword_);
  layout->addLayout(fields);
  error_ = new QLabel(section);
  error_->setObjectName(QStringLiteral("inputError"));
  error_->setWordWrap(true);
  layout->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  adding_ = spinner(section);
  buttons->addWidget(adding_);
  add_ = new QPushButton(localizedText("Add"), section);
  add_->setObjectName(QStringLiteral("add"));
  add_->setDefault(true);
  add_->setAutoDefault(true);
  connect(add_, &QPushButton::clicked, this, &WebsitesSettings::addSite);
  // Return in the address field adds the site as the button does. This path does not go through
  // the button, so addSite itself checks whether the button is enabled.
  connect(address_, &QLineEdit::returnPressed, this, &WebsitesSettings::addSite);
  buttons->addWidget(add_);
  layout->addLayout(buttons);
  layout->addWidget(note(localized("A site counts as down after two failed checks in a row; 401 and 403 count as up "
                                   "for password-protected sites."),
                         section));
  for (auto* field : {address_, name_, keyword_}) {
    // Any edit copies all three fields into the saved texts, which addSite and the next rebuild
    // read, and then updates the Add button.
    connect(field, &QLineEdit::textChanged, this, [this] {
      address_text_ = address_->text();
      name_text_ = name_->text();
      keyword_text_ = keyword_->text();
      refreshForm();
    });
  }
  refreshForm();
  return section;
}

// Brings the form's widgets in line with inputError_, isAdding_ and the saved address. Because
// these live in the view, a form rebuilt during a running add again shows the spinner and a
// disabled button. An error stays visible until an add succeeds or another error replaces it.
void WebsitesSettings::refreshForm() {
  if (!add_) return;
  error_->setVisible(inputError_.has_value());
  UsageFonts::setText(error_, inputError_.value_or(""), SystemColors::red());
  adding_->setVisible(isAdding_);
  add_->setEnabled(SiteEditor::hasAddress(address_text_) && !isAdding_);
}

QWidget* WebsitesSettings::intervalSection() {
  const auto plan = monitor_.cloud().plan();
  // Without a plan the default interval serves as the minimum, both for the choices and for the
  // note below.
  const std::int64_t minimum = plan ? plan->minIntervalMinutes : WebsiteMonitor::kDefaultInterval;
  auto* section = new QGroupBox(body_);
  section->setObjectName(QStringLiteral("interval"));
  auto* layout = new QVBoxLayout(section);
  auto* pick = new QFormLayout;
  interval_ = new QComboBox(section);
  auto* model = new QStandardItemModel(interval_);
  // Stays -1 when the monitor's interval is not among the choices; the picker then shows no
  // selection.
  int current = -1;
  for (const auto& choice : intervalChoices(minimum)) {
    auto* item = new QStandardItem(QString::fromStdString(choice.label));
    item->setData(QVariant::fromValue<qlonglong>(choice.minutes));
    item->setEnabled(choice.selectable);
    model->appendRow(item);
    if (choice.minutes == monitor_.intervalMinutes()) current = model->rowCount() - 1;
  }
  interval_->setModel(model);
  // Set after setModel, which can select a row on its own.
  interval_->setCurrentIndex(current);
  // The activated signal comes only from the user's choice, so setting the index above does not
  // write the interval back to the monitor. The minutes are read from the item, not from its
  // label.
  connect(interval_, &QComboBox::activated, this, [this, model](int index) {
    monitor_.setIntervalMinutes(model->item(index)->data().toLongLong());
  });
  pick->addRow(localizedText("Check every"), interval_);
  layout->addLayout(pick);
  auto* row = new QHBoxLayout;
  row->addWidget(note(LocaleFormat::fill(localized("Your plan allows checks every %lld min or less often."),
                                         {std::to_string(minimum)}),
                      section),
                 1);
  if (monitor_.isSyncing()) row->addWidget(spinner(section));
  auto* refresh = new QPushButton(localizedText("Refresh"), section);
  refresh->setObjectName(QStringLiteral("refresh"));
  refresh->setAutoDefault(false);
  refresh->setEnabled(!monitor_.isSyncing());
  connect(refresh, &QPushButton::clicked, this, [this] { monitor_.refresh(); });
  row->addWidget(refresh);
  layout->addLayout(row);
  return section;
}

// Sends the saved texts to the monitor and waits for its answer in the callback. A call without a
// form, without an address or during a running add is dropped, since the button is missing or
// disabled then.
void WebsitesSettings::addSite() {
  if (!add_ || !add_->isEnabled()) return;
  isAdding_ = true;
  refreshForm();
  // The answer may come after the view is gone; the guarded pointer is then null and the callback
  // does nothing.
  QPointer<WebsitesSettings> self(this);
  monitor_.add(name_text_.toStdString(), address_text_.toStdString(), keyword_text_.toStdString(),
               [self](std::optional<SiteInputError> error) {
                 if (!self) return;
                 if (!error) {
                   self->inputError_.reset();
                   // The saved texts are cleared on their own because the fields are null when the
                   // user has signed out meanwhile. Where they exist, clearing the first copies
                   // the others' old texts back through textChanged, and clearing those in turn
                   // leaves all three empty.
                   self->address_text_.clear();
                   self->name_text_.clear();
                   self->keyword_text_.clear();
                   for (auto* field : {self->address_, self->name_, self->keyword_}) {
                     if (field) field->clear();
                   }
                 } else {
                   // The texts are kept on an error, so the user can correct them.
                   self->inputError_ = error->message();
                 }
                 // Reset before refreshForm, which would otherwise keep the spinner visible and
                 // the button disabled.
                 self->isAdding_ = false;
                 self->refreshForm();
               });
}

// Shares sheet_ with edit, so opening one sheet closes the other. The sheet is a child of the view
// and not of body_, so a rebuild leaves it open. It deletes itself on closing, and the QPointer
// then becomes null.
void WebsitesSettings::showHistory(const MonitoredSite& site) {
  if (sheet_) sheet_->close();
  auto* sheet = new SiteHistoryView(site, monitor_, locale_(), this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet_ = sheet;
  sheet->open();
}

void WebsitesSettings::edit(const MonitoredSite& site) {
  if (sheet_) sheet_->close();
  auto* sheet = new SiteEditor(site, monitor_, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet_ = sheet;
  sheet->open();
}

}  // namespace vesk
