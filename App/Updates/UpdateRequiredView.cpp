/*
 * Shows the notice that replaces normal content while an update is required. The constructor lays
 * out a fixed title and message, then the details block, then the button. Later changed() signals
 * from the model replace the details block alone, and only when the decision differs from the copy
 * kept in shown_.
 */
#include "App/Updates/UpdateRequiredView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "App/Updates/UpdateButton.h"
#include "App/Updates/UpdateLabels.h"
#include "App/Updates/UpdateModel.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "PlatformUI/WidgetSwap.h"
#include "Shared/Style/DetailStyle.h"

namespace vesk {

// The title and message don't depend on the decision, which is why the constructor can set them
// once. Without a manifest both optional fields stay empty.
UpdateRequiredView::Content UpdateRequiredView::content(const UpdateDecision& decision, std::string_view locale) {
  Content content{localized("Update required"),
                  localized("This version of Vesk is no longer supported. Monitoring is paused until you update."),
                  std::nullopt, std::nullopt};
  if (decision.manifest) {
    content.newVersion = LocaleFormat::fill(localized("New version: %@"), {decision.manifest->version});
    content.notes = decision.manifest->notesFor(locale);
  }
  return content;
}

UpdateRequiredView::UpdateRequiredView(UpdateModel& model, std::string locale, QWidget* parent)
    : QWidget(parent), model_(model), locale_(std::move(locale)) {
  setObjectName(QStringLiteral("updateRequired"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kSpacing);
  const Content shown = content(model_.decision(), locale_);
  column->addWidget(UpdateLabels::title(QString::fromLatin1(kSymbol), SystemColors::red(), shown.title,
                                        DetailStyle::headline(), this));
  auto* message = DetailStyle::plainLabel(QString::fromStdString(shown.message), DetailStyle::callout(), std::nullopt, true);
  message->setObjectName(QStringLiteral("message"));
  column->addWidget(message);
  // This must run between the message and the button: the first rebuild() appends its block to the
  // end of the column.
  rebuild();
  column->addWidget(new UpdateButton(model_, true, this));
  connect(&model_, &UpdateModel::changed, this, [this] {
    // changed() also fires for progress and check state, so the comparison avoids rebuilding
    // widgets whose text would be the same.
    if (model_.decision() != shown_) rebuild();
  });
}

// The new version and its notes follow the decision.
void UpdateRequiredView::rebuild() {
  shown_ = model_.decision();
  const Content shown = content(shown_, locale_);
  auto* details = new QWidget(this);
  auto* lines = new QVBoxLayout(details);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(kSpacing);
  if (shown.newVersion) {
    auto* version = DetailStyle::plainLabel(QString::fromStdString(*shown.newVersion), DetailStyle::caption(),
                                            UpdateLabels::secondary(this));
    version->setObjectName(QStringLiteral("newVersion"));
    lines->addWidget(version);
  }
  if (shown.notes) lines->addWidget(UpdateLabels::notes(*shown.notes, details));
  // Without a version the block is hidden, so it takes no space between message and button.
  details->setVisible(shown.newVersion.has_value());
  // The cast relies on the constructor having installed a QVBoxLayout on this widget.
  auto* column = static_cast<QVBoxLayout*>(layout());
  if (details_) {
    WidgetSwap::retire(*column, details_);
    // Index 2 follows the title (0) and the message (1), which keeps the new block above the
    // button.
    column->insertWidget(2, details);
  } else {
    column->addWidget(details);
  }
  details_ = details;
}

}  // namespace vesk
