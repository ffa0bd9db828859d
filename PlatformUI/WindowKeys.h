#pragma once
#include <QObject>

class QWidget;

namespace vesk {

// The keys GNOME's and KDE's dialogs answer, for a window that is no QDialog: Return and Enter
// press the focused button (as Space does), and, where the window closes by keys, Escape and
// Ctrl+W close it the way its close button does (through its close event, so a window that
// refuses to close then refuses these too). Return, Enter and Escape reach it only when the
// focused widget leaves them alone, so a list's or a field's own use of them wins; Ctrl+W (and
// the platform's Close key) is the active window's shortcut, which only a widget that claims
// the key for itself keeps. Made by the window's base, once per window.
class WindowKeys : public QObject {
  Q_OBJECT
 public:
  enum class Closing {
    byKeys,     // Escape and Ctrl+W close the window
    elsewhere,  // the window handles closing itself (a popover hides on Escape)
  };
  // Watches `window`, which owns it.
  WindowKeys(QWidget& window, Closing closing);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  const Closing closing_;
};

}  // namespace vesk
