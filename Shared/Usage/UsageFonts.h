#pragma once
#include <QColor>
#include <QFont>
#include <string>

class QLabel;

// The two caption sizes of the usage views and a plain-text label helper.
namespace vesk::UsageFonts {

QFont caption();       // provider names
QFont smallCaption();  // everything else

// Shows outside text as plain text in `color`.
void setText(QLabel* label, const std::string& text, const QColor& color);

}  // namespace vesk::UsageFonts
