/*
 * Returns style sheet text: complete QPushButton rules for one button, a bare declaration without
 * a selector for the other.
 */
#include "Shared/Style/ButtonStyle.h"

namespace vesk::ButtonStyle {

QString signInWithApple() {
  return QStringLiteral("QPushButton { background: black; color: white; border-radius: 6px; font-weight: 500; }"
                        "QPushButton:disabled { background: rgba(0,0,0,128); }");
}

QString destructive() { return QStringLiteral("color: #d70015"); }

}  // namespace vesk::ButtonStyle
