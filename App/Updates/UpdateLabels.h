#pragma once
#include <QColor>
#include <QFont>
#include <QString>

#include <string>

class QLabel;
class QWidget;

// The pieces the update views share: a title beside a coloured symbol, and a wrapping line of
// notes from the server, always shown as plain text.
namespace vesk::UpdateLabels {

// A row of the symbol (as tall as the font's line) and the title, spacing 6.
QWidget* title(const QString& symbol, const QColor& symbolColour, const std::string& text, const QFont& font,
               QWidget* parent);
// Caption text in the secondary colour, wrapping onto as many lines as it needs.
QLabel* notes(const std::string& text, QWidget* parent);
// The secondary colour of `widget`'s palette.
QColor secondary(const QWidget* widget);

}  // namespace vesk::UpdateLabels
