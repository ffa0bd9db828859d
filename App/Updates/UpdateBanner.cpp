/*
 * Assembles the banner for an available release from three stacked parts: title, optional notes
 * and update button. content() picks the texts without building a widget, and the constructor lays
 * them out once; only the button follows the model afterwards.
 */
#include "App/Updates/UpdateBanner.h"

#include <QLabel>
#include <QVBoxLayout>

#include "App/Updates/UpdateButton.h"
#include "App/Updates/UpdateLabels.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "Shared/Style/DetailStyle.h"

namespace vesk {

UpdateBanner::Content UpdateBanner::content(const ReleaseManifest& manifest, std::string_view locale) {
  // The translated template is looked up first and filled second: version "2.1" gives "Vesk 2.1 is
  // available" in English.
  return {LocaleFormat::fill(localized("Vesk %@ is available"), {manifest.version}), manifest.notesFor(locale)};
}

UpdateBanner::UpdateBanner(const ReleaseManifest& manifest, UpdateModel& model, std::string_view locale, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("updateBanner"));
  const Content shown = content(manifest, locale);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kSpacing);
  column->addWidget(UpdateLabels::title(QString::fromLatin1(kSymbol), SystemColors::blue(), shown.title,
                                        DetailStyle::withWeight(DetailStyle::callout(), QFont::DemiBold), this));
  // A release without notes for the locale gets no label, so no empty gap appears.
  if (shown.notes) column->addWidget(UpdateLabels::notes(*shown.notes, this));
  column->addWidget(new UpdateButton(model, true, this));
}

}  // namespace vesk
