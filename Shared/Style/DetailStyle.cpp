#include "Shared/Style/DetailStyle.h"

#include <QApplication>
#include <QLabel>

namespace vesk {

namespace DetailStyle {
namespace {
QColor styled(const QPalette& palette, Emphasis emphasis) {
  return emphasized(palette.color(QPalette::WindowText), emphasis);
}

QFont sized(int pixels, QFont::Weight weight = QFont::Normal) {
  QFont font = QApplication::font();
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}
}  // namespace

QColor primary(const QPalette& palette) { return styled(palette, Emphasis::primary); }
QColor secondary(const QPalette& palette) { return styled(palette, Emphasis::secondary); }
QColor tertiary(const QPalette& palette) { return styled(palette, Emphasis::tertiary); }
QColor quaternary(const QPalette& palette) { return styled(palette, Emphasis::quaternary); }

QFont headline() { return sized(13, QFont::DemiBold); }
QFont title2() { return sized(17); }
QFont callout() { return sized(12); }
QFont caption() { return sized(10); }
QFont caption2() { return sized(10); }

QFont monospacedDigits(QFont font) {
  // Qt 6.4 cannot select OpenType features; the usual desktop UI fonts (DejaVu Sans, Noto
  // Sans, Cantarell 0.3+) draw tabular digits by default, so the font is used as it is.
  return font;
}

QFont withWeight(QFont font, QFont::Weight weight) {
  font.setWeight(weight);
  return font;
}

QLabel* plainLabel(const QString& text, const QFont& font, std::optional<QColor> color, bool wraps) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setWordWrap(wraps);
  if (color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, *color);
    label->setPalette(palette);
  }
  return label;
}
}  // namespace DetailStyle

}  // namespace vesk
