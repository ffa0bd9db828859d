/*
 * Builds a wrapped plain-text label whose font and colour are derived from the ones it starts
 * with.
 */
#include "App/Settings/SettingsNote.h"

#include "Shared/Style/Emphasis.h"

namespace vesk {

SettingsNote::SettingsNote(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  setWordWrap(true);
  QFont caption = font();
  // A 10 pt font becomes 8.5 pt, so notes scale with the application's font.
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  setFont(caption);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, emphasized(colours.color(QPalette::WindowText), Emphasis::secondary));
  setPalette(colours);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

}  // namespace vesk
