/*
 * Builds the dialog for editing one site and runs its save. The constructor creates the widgets,
 * and refresh derives their visible state from the address text, inputError_ and isSaving_, so
 * code that changes one of these calls refresh afterwards. save passes the typed text to the
 * monitor together with the dialog's own copy of the site, and the monitor's answer either closes
 * the dialog or shows the error.
 */
#include "App/Websites/SiteEditor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "PlatformUI/LocalizedText.h"
#include "Shared/Style/SystemColors.h"
#include "Shared/Usage/UsageFonts.h"

namespace vesk {

// Stops at the first character that is neither a tab nor a Unicode space separator, so a no-break
// space counts as blank too. Empty text gives false.
bool SiteEditor::hasAddress(const QString& address) {
  for (QChar c : address) {
    if (c != QLatin1Char('\t') && c.category() != QChar::Separator_Space) return true;
  }
  return false;
}

SiteEditor::SiteEditor(const MonitoredSite& site, WebsiteMonitor& monitor, QWidget* parent)
    : QDialog(parent), site_(site), monitor_(monitor) {
  setWindowTitle(localizedText("Edit website"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  auto* title = new QLabel(localizedText("Edit website"), this);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  column->addWidget(title);

  form_ = new QWidget(this);
  auto* fields = new QFormLayout(form_);
  address_ = new QLineEdit(QString::fromStdString(site_.url.text()), form_);
  address_->setPlaceholderText(QString::fromLatin1(kAddressPlaceholder));
  name_ = new QLineEdit(QString::fromStdString(site_.name), form_);
  name_->setPlaceholderText(localizedText("My website"));
  keyword_ = new QLineEdit(QString::fromStdString(site_.keyword.value_or("")), form_);
  keyword_->setPlaceholderText(localizedText("e.g. Sign in"));
  fields->addRow(localizedText("Address"), address_);
  fields->addRow(localizedText("Name (optional)"), name_);
  fields->addRow(localizedText("Required text on the page (optional)"), keyword_);
  error_ = new QLabel(form_);
  error_->setObjectName(QStringLiteral("inputError"));
  error_->setWordWrap(true);
  fields->addRow(error_);
  column->addWidget(form_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  busy_ = new QProgressBar(this);
  // A range from 0 to 0 makes Qt show a moving busy bar without a percentage.
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setMaximumWidth(60);
  buttons->addWidget(busy_);
  auto* cancel = new QPushButton(localizedText("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  save_ = new QPushButton(localizedText("Save"), this);
  save_->setObjectName(QStringLiteral("save"));
  save_->setDefault(true);
  connect(save_, &QPushButton::clicked, this, &SiteEditor::save);
  buttons->addWidget(save_);
  column->addLayout(buttons);
  // Only the address decides whether Save is enabled, so the other two fields need no connection.
  // The direct call below sets the first state.
  connect(address_, &QLineEdit::textChanged, this, &SiteEditor::refresh);
  refresh();
}

int SiteEditor::formHeight() const { return inputError_ ? kFormHeightWithError : kFormHeight; }

void SiteEditor::refresh() {
  // The fixed height has to follow the error: 170 without a message, 200 with one.
  form_->setFixedHeight(formHeight());
  error_->setVisible(inputError_.has_value());
  UsageFonts::setText(error_, inputError_.value_or(""), SystemColors::red());
  busy_->setVisible(isSaving_);
  save_->setEnabled(hasAddress(address_->text()) && !isSaving_);
}

void SiteEditor::save() {
  // save is public and can be called without the button, so the button's state also guards against
  // a blank address or a second save under way.
  if (!save_->isEnabled()) return;
  isSaving_ = true;
  refresh();
  // The dialog may be deleted before the answer arrives; the guarded pointer is then null and the
  // answer is dropped.
  QPointer<SiteEditor> self(this);
  monitor_.update(site_, name_->text().toStdString(), address_->text().toStdString(), keyword_->text().toStdString(),
                  [self](std::optional<SiteInputError> error) {
                    if (!self) return;
                    self->isSaving_ = false;
                    if (!error) {
                      self->refresh();
                      self->accept();
                      return;
                    }
                    // The typed text stays in the fields, and refresh enables Save again for
                    // another try.
                    self->inputError_ = error->message();
                    self->refresh();
                  });
}

}  // namespace vesk
