#include "PlatformUI/WindowKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace vesk {

WindowKeys::WindowKeys(QWidget& window, Closing closing) : QObject(&window), window_(window), closing_(closing) {
  window.installEventFilter(this);
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
    auto* button = qobject_cast<QAbstractButton*>(window_.focusWidget());
    if (button && button->isEnabled() && button->isVisible()) {
      button->click();
      return true;
    }
    return false;
  }
  if (closing_ != Closing::byKeys) return false;
  const bool escape = key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier;
  const bool closeKey = key->matches(QKeySequence::Close) || (key->key() == Qt::Key_W && modifiers == Qt::ControlModifier);
  if (!escape && !closeKey) return false;
  window_.close();
  return true;
}

}  // namespace vesk
