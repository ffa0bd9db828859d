/*
 * Supplies the colours, fonts and text labels that the detail views share. Text colours are the
 * palette's own text colour at a lower opacity, and fonts start from the application font with a
 * fixed pixel size. Nothing is cached: each call reads the palette it is given or the current
 * application font, so a caller that keeps a result must ask again after a theme or font change.
 */
#include "App/System/Detail/DetailStyle.h"

#include <QApplication>
#include <QLabel>

namespace vesk {

namespace SystemColors {
QColor blue() { return QColor(0x00, 0x7a, 0xff); }
QColor red() { return QColor(0xff, 0x3b, 0x30); }
QColor orange() { return QColor(0xff, 0x95, 0x00); }
QColor yellow() { return QColor(0xff, 0xcc, 0x00); }
QColor green() { return QColor(0x34, 0xc7, 0x59); }
QColor gray() { return QColor(0x8e, 0x8e, 0x93); }
QColor indigo() { return QColor(0x58, 0x56, 0xd6); }
QColor teal() { return QColor(0x30, 0xb0, 0xc7); }
}  // namespace SystemColors

namespace DetailStyle {
namespace {
QColor faded(const QPalette& palette, double alpha) {
  QColor color = palette.color(QPalette::WindowText);
  // Replaces the alpha of the palette colour rather than multiplying it; 0 is transparent and 1
  // opaque.
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

QFont sized(int pixels, QFont::Weight weight = QFont::Normal) {
  QFont font = QApplication::font();
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}
}  // namespace

QColor primary(const QPalette& palette) { return faded(palette, 0.85); }
QColor secondary(const QPalette& palette) { return faded(palette, 0.55); }
QColor tertiary(const QPalette& palette) { return faded(palette, 0.33); }
QColor quaternary(const QPalette& palette) { return faded(palette, 0.14); }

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

// The label is returned without a parent, so the caller must add it to a layout or parent it, or
// else delete it.
QLabel* plainLabel(const QString& text, const QFont& font, std::optional<QColor> color, bool wraps) {
  auto* label = new QLabel(text);
  // By default QLabel guesses the format, and text that contains tags could be drawn as markup.
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setWordWrap(wraps);
  if (color) {
    // Only the text colour is changed, on a copy of the label's palette; without a colour the
    // label goes on using the inherited one.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, *color);
    label->setPalette(palette);
  }
  return label;
}
}  // namespace DetailStyle

}  // namespace vesk
