#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace vesk {

// Symbol names of the views ("cpu", "exclamationmark.triangle.fill", …) as icons: the first
// freedesktop icon of the current theme that exists, else a small drawing of our own, else a
// null icon (views then leave the symbol out, as they do for a symbol the system lacks).
namespace Symbols {

QIcon icon(const QString& name);
// Candidate theme icon names for a symbol, best first; empty for an unknown symbol.
QStringList themeNames(const QString& name);
// The resource path of our own drawing, or empty.
QString fallbackPath(const QString& name);
// The symbol in one colour (symbols are glyphs; views colour them by level or style).
// Null when the symbol is unknown.
QPixmap tinted(const QString& name, QSize logicalSize, qreal devicePixelRatio, const QColor& colour);

}  // namespace Symbols

// Shorthand: symbol("gearshape").
inline QIcon symbol(const QString& name) { return Symbols::icon(name); }

}  // namespace vesk
