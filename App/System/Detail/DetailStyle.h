#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <optional>

class QLabel;

namespace vesk {

// The standard colours and type sizes the detail popovers are drawn with.
namespace SystemColors {
QColor blue();
QColor red();
QColor orange();
QColor yellow();
QColor green();
QColor gray();
QColor indigo();
QColor teal();
}  // namespace SystemColors

// Text and fill styles ranked by emphasis, derived from the widget's text colour so they work
// on light and dark themes alike.
namespace DetailStyle {
QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor quaternary(const QPalette& palette);

QFont headline();
QFont title2();
QFont callout();
QFont caption();
QFont caption2();
// `font` with digits of equal width, for numbers that change while they are read.
QFont monospacedDigits(QFont font);
QFont withWeight(QFont font, QFont::Weight weight);
// A label that shows `text` as plain text (never as markup) in `font`, optionally coloured.
QLabel* plainLabel(const QString& text, const QFont& font, std::optional<QColor> color = std::nullopt,
                   bool wraps = false);
}  // namespace DetailStyle

// The fixed colours of the detail views.
namespace DetailPalette {
inline QColor user() { return SystemColors::blue(); }
inline QColor system() { return SystemColors::red(); }
inline QColor idle() { return SystemColors::gray(); }
inline QColor download() { return SystemColors::blue(); }
inline QColor upload() { return SystemColors::red(); }
inline QColor appMemory() { return SystemColors::blue(); }
inline QColor wiredMemory() { return SystemColors::orange(); }
inline QColor compressedMemory() { return SystemColors::red(); }
inline QColor freeMemory() { return SystemColors::gray(); }
}  // namespace DetailPalette

// The text of a value that is missing or cannot be computed.
inline constexpr const char* kAbsentMark = "\u2013";

}  // namespace vesk
