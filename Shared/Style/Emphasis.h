#pragma once
#include <QColor>

namespace vesk {

// Text and fill styles ranked by emphasis, derived from the widget's text colour so they work
// on light and dark themes alike. Primary is the text colour itself; the others fade it.
enum class Emphasis { primary, secondary, tertiary, quaternary };

QColor emphasized(const QColor& foreground, Emphasis emphasis);

}  // namespace vesk
