/*
 * Draws a push button whose face is a layout of spinner and label, with a failure line below it.
 * content() maps the model's installing flag and error to what is shown, and refresh() applies
 * that at construction and after each model change. A click only posts the installation; the
 * widget learns of its progress through the model.
 */
#include "App/Updates/UpdateButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/System/Detail/TopProcessesSection.h"
#include "App/Updates/UpdateModel.h"
#include "Platform/StringTable.h"
#include "PlatformUI/MainThread.h"
#include "Shared/Style/DetailStyle.h"

namespace vesk {

UpdateButton::Content UpdateButton::content(bool isInstalling, const std::optional<std::string>& installError) {
  Content content;
  content.label = isInstalling ? localized("Updating…") : localized("Update and restart");
  content.enabled = !isInstalling;
  content.showsSpinner = isInstalling;
  content.error = installError;
  return content;
}

UpdateButton::UpdateButton(UpdateModel& model, bool fillsWidth, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("updateButton"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kSpacing);
  button_ = new QPushButton(this);
  button_->setObjectName(QStringLiteral("update"));
  // The prominent style: the accent colour behind the label.
  QPalette prominent = button_->palette();
  // The label is a child of the button and paints with WindowText, so that role needs the
  // highlighted colour as well as ButtonText.
  prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
  prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
  prominent.setColor(QPalette::WindowText, prominent.color(QPalette::HighlightedText));
  button_->setPalette(prominent);
  // The text is set only to measure the style's one-line height, then removed, because label_
  // shows the real text.
  button_->setText(QStringLiteral("Xg"));
  plainHeight_ = button_->sizeHint().height();  // a button with one line of text
  button_->setText({});
  auto* row = new QHBoxLayout(button_);
  row->setContentsMargins(12, 3, 12, 3);
  row->setSpacing(kLabelSpacing);
  row->addStretch(1);
  spinner_ = new Spinner(12, button_);
  row->addWidget(spinner_);
  label_ = new QLabel(button_);
  label_->setTextFormat(Qt::PlainText);
  // Clicks on the text must fall through to the button beneath, or the label would take them.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(label_);
  row->addStretch(1);
  button_->setSizePolicy(fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  column->addWidget(button_, 0, fillsWidth ? Qt::Alignment() : Qt::AlignLeft);
  error_ = DetailStyle::plainLabel({}, DetailStyle::caption2(), SystemColors::red(), true);
  error_->setObjectName(QStringLiteral("installError"));
  column->addWidget(error_);
  // The click returns at once; the installation reports back through the model.
  connect(button_, &QPushButton::clicked, this, [model = &model_] {
    MainThread::post(model, [model] { model->installUpdate(); });
  });
  connect(&model_, &UpdateModel::changed, this, &UpdateButton::refresh);
  // The model may already be installing or hold an error when the widget is made.
  refresh();
}

void UpdateButton::refresh() {
  const Content shown = content(model_.isInstalling(), model_.installError());
  // Label and spinner change before the row is measured below, since a hidden spinner takes no
  // room in it.
  label_->setText(QString::fromStdString(shown.label));
  button_->setEnabled(shown.enabled);
  spinner_->setVisible(shown.showsSpinner);
  // The button's own text is empty, so assistive tools need the name set here.
  button_->setAccessibleName(label_->text());
  // The button draws no text of its own: its size is the label row's.
  const QSize labelRow = button_->layout()->sizeHint();
  // The larger height wins: a 16-pixel label with its 3-pixel margins makes 22, and with a
  // plainHeight_ of 26 the minimum is 26.
  button_->setMinimumSize(labelRow.width(), std::max(labelRow.height(), plainHeight_));
  error_->setText(QString::fromStdString(shown.error.value_or("")));
  error_->setVisible(shown.error.has_value());
}

}  // namespace vesk
