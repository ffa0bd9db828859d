/*
 * Lays out the what's-new notice: a row with the title and the dismiss button, and the notes below
 * when there are any. The banner keeps no state and doesn't close itself; a click only calls the
 * supplied function, and the owner removes the widget.
 */
#include "App/Updates/WhatsNewBanner.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/Updates/UpdateLabels.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "Shared/Style/DetailStyle.h"

namespace vesk {

// Missing notes are passed on as they are, and the constructor then adds no label for them.
WhatsNewBanner::Content WhatsNewBanner::content(const std::string& version, const std::optional<std::string>& notes) {
  return {LocaleFormat::fill(localized("Vesk updated to %@"), {version}), localized("OK"), notes};
}

WhatsNewBanner::WhatsNewBanner(const std::string& version, const std::optional<std::string>& notes,
                               std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("whatsNewBanner"));
  const Content shown = content(version, notes);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kSpacing);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  // The title takes all the spare width, which pushes the button to the right edge; both align to
  // the top so the button stays level with the first line.
  row->addWidget(UpdateLabels::title(QString::fromLatin1(kSymbol), SystemColors::blue(), shown.title,
                                     DetailStyle::withWeight(DetailStyle::callout(), QFont::DemiBold), this),
                 1, Qt::AlignTop);
  auto* ok = new QToolButton(this);
  ok->setObjectName(QStringLiteral("dismiss"));
  ok->setAutoRaise(true);  // borderless
  ok->setText(QString::fromStdString(shown.dismiss));
  ok->setFont(DetailStyle::caption());
  // An empty function is allowed and makes the click do nothing.
  connect(ok, &QToolButton::clicked, this, [dismiss = std::move(dismiss)] { if (dismiss) dismiss(); });
  row->addWidget(ok, 0, Qt::AlignTop);
  column->addLayout(row);
  if (shown.notes) column->addWidget(UpdateLabels::notes(*shown.notes, this));
}

}  // namespace vesk
