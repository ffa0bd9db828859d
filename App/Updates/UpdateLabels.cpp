/*
 * Builds the label pieces that the update views put into their own layouts. Both builders take
 * server text as std::string and turn it into a QLabel through DetailStyle, and the notes take
 * their colour from the parent's palette.
 */
#include "App/Updates/UpdateLabels.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include "PlatformUI/Symbols.h"
#include "Shared/Style/DetailStyle.h"

namespace vesk::UpdateLabels {

QWidget* title(const QString& symbol, const QColor& symbolColour, const std::string& text, const QFont& font,
               QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // The symbol's square side is the font's line height, so a font 18 pixels high gets an 18 by 18
  // symbol.
  const int side = QFontMetrics(font).height();
  auto* icon = new QLabel(row);
  icon->setObjectName(QStringLiteral("symbol"));
  icon->setPixmap(Symbols::tinted(symbol, QSize(side, side), row->devicePixelRatioF(), symbolColour));
  // A symbol that yields no pixmap is hidden, and the row layout then leaves no gap before the
  // title.
  icon->setVisible(!icon->pixmap().isNull());
  layout->addWidget(icon, 0, Qt::AlignTop);
  auto* label = DetailStyle::plainLabel(QString::fromStdString(text), font, std::nullopt, true);
  label->setObjectName(QStringLiteral("title"));
  layout->addWidget(label, 1);
  return row;
}

QLabel* notes(const std::string& text, QWidget* parent) {
  auto* label = DetailStyle::plainLabel(QString::fromStdString(text), DetailStyle::caption(), secondary(parent), true);
  label->setObjectName(QStringLiteral("notes"));
  label->setParent(parent);
  return label;
}

QColor secondary(const QWidget* widget) { return DetailStyle::secondary(widget->palette()); }

}  // namespace vesk::UpdateLabels
