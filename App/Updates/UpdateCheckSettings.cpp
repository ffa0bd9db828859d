/*
 * Shows the update status in one row and redraws it from the model. Both buttons exist from the
 * start, and refresh() shows the one that control() picks for the decision's kind. Time and locale
 * come from functions called at each refresh, so the status text is as current as the last model
 * change.
 */
#include "App/Updates/UpdateCheckSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "App/Settings/SettingsForm.h"
#include "App/Settings/SettingsTexts.h"
#include "App/System/Detail/TopProcessesSection.h"
#include "App/Updates/UpdateButton.h"
#include "App/Updates/UpdateModel.h"
#include "Platform/StringTable.h"
#include "PlatformUI/MainThread.h"

namespace vesk {

UpdateCheckSettings::Control UpdateCheckSettings::control(UpdateDecision::Kind decision) {
  // Everything but upToDate leads to the update button, a required update as well as an available
  // one.
  return decision == UpdateDecision::Kind::upToDate ? Control::check : Control::update;
}

UpdateCheckSettings::UpdateCheckSettings(UpdateModel& model, std::function<Date()> now,
                                         std::function<std::string()> locale, QWidget* parent)
    : QWidget(parent), model_(model), now_(std::move(now)), locale_(std::move(locale)) {
  setObjectName(QStringLiteral("updateStatus"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  row->addWidget(status_, 1, Qt::AlignTop);
  spinner_ = new Spinner(16, this);
  row->addWidget(spinner_, 0, Qt::AlignTop);
  check_ = new QPushButton(QString::fromStdString(localized("Check for updates")), this);
  check_->setObjectName(QStringLiteral("check"));
  connect(check_, &QPushButton::clicked, this, [model = &model_] {
    // Posted, so the click handler returns before the check changes the model and this row.
    MainThread::post(model, [model] { model->check(); });
  });
  row->addWidget(check_, 0, Qt::AlignTop);
  update_ = new UpdateButton(model_, false, this);
  row->addWidget(update_, 0, Qt::AlignTop);
  connect(&model_, &UpdateModel::changed, this, &UpdateCheckSettings::refresh);
  // Fills the row from the model's present state, without waiting for its first change.
  refresh();
}

void UpdateCheckSettings::refresh() {
  const UpdateDecision& decision = model_.decision();
  // Without a manifest the version passed on is empty; the kind tells the text which case applies.
  const auto line = SettingsTexts::updateStatus(decision.kind, decision.manifest ? decision.manifest->version : "",
                                                model_.lastCheck(), model_.checkError(), now_(), locale_());
  status_->setText(QString::fromStdString(line.text));
  applyTone(status_, line.tone);
  // The spinner does not depend on which button shows: a check that runs while an update is
  // offered spins beside the update button.
  spinner_->setVisible(model_.isChecking());
  const bool offersUpdate = control(decision.kind) == Control::update;
  // Exactly one of the two buttons is visible: for `required`, the check button hides and the
  // update button shows.
  check_->setVisible(!offersUpdate);
  check_->setEnabled(!model_.isChecking());
  update_->setVisible(offersUpdate);
}

}  // namespace vesk
