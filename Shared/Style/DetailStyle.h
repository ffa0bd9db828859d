#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <optional>

#include "Shared/Style/DetailPalette.h"
#include "Shared/Style/Emphasis.h"
#include "Shared/Style/SystemColors.h"

class QLabel;

namespace vesk {

// The type sizes and emphasis styles the detail views are drawn with.
namespace DetailStyle {
// The emphasis styles against the palette's window text colour.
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

// The text of a value that is missing or cannot be computed.
inline constexpr const char* kAbsentMark = "\u2013";

}  // namespace vesk
