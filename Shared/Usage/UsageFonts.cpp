/*
 * Derives both caption fonts from the application font at the time of the call, with a lower size
 * limit for each, and sets label text and colour together.
 */
#include "Shared/Usage/UsageFonts.h"

#include <QApplication>
#include <QLabel>

namespace vesk::UsageFonts {

QFont caption() {
  QFont font = QApplication::font();
  // A 10-point application font gives 9.2; an 8-point one would give 7.36 and stays at 8.
  font.setPointSizeF(std::max(8.0, font.pointSizeF() * 0.92));
  return font;
}

QFont smallCaption() {
  QFont font = QApplication::font();
  font.setPointSizeF(std::max(7.5, font.pointSizeF() * 0.84));
  return font;
}

void setText(QLabel* label, const std::string& text, const QColor& color) {
  // Set before the text, so that markup in outside text is shown literally.
  label->setTextFormat(Qt::PlainText);
  label->setText(QString::fromStdString(text));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

}  // namespace vesk::UsageFonts
