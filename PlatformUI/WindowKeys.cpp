#include "PlatformUI/WindowKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace vesk {

WindowKeys::WindowKeys(QWidget& window, Closing closing) : QObject(&window), window_(window), closing_(closing) {
  window.installEventFilter(this);
  if (closing_ != Closing::byKeys) return;
  // Ctrl+W is the window's shortcut rather than a key left over by the focused widget: a combo
  // box types its text (a control character) into its search and would keep it from the window.
  // A widget that uses the key itself still claims it first (ShortcutOverride).
  QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
  const QKeySequence ctrlW(Qt::ControlModifier | Qt::Key_W);
  if (!keys.contains(ctrlW)) keys.push_back(ctrlW);
  auto* close = new QShortcut(&window);
  close->setKeys(keys);
  close->setContext(Qt::WindowShortcut);
  connect(close, &QShortcut::activated, &window, &QWidget::close);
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
  if (closing_ != Closing::byKeys || key->key() != Qt::Key_Escape || modifiers != Qt::NoModifier) return false;
  window_.close();
  return true;
}

}  // namespace vesk
