#pragma once
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <string>

#include "PlatformUI/WindowPlacement.h"

class QWidget;

namespace vesk {

class Defaults;

// One top-level window of the app that its owner makes once and then only hides and shows
// again: it opens at its first size, centred, or where the user left it while that place lies
// on a screen (WindowPlacement under `key` in the app's defaults, never smaller than the least
// size; a window of one fixed size keeps only its place), and where it is is remembered
// whenever it hides and when it goes. The owner says whether a close may happen and what an
// allowed close does. Return and Enter press the focused button; Escape and Ctrl+W close the
// window as its close button does (WindowKeys). Main thread only.
class KeptWindow : public QObject {
  Q_OBJECT
 public:
  struct Frame {
    std::string key;
    QSize size;
    QSize minimumSize;
    bool resizable = true;  // false: always `size`, and only the place is kept
  };
  struct Hooks {
    std::function<bool()> mayClose;      // none: always
    std::function<void()> closing;       // a close that is allowed
    std::function<void()> stateChanged;  // minimized or restored while shown
  };

  // Hosts `content` (taken over) in a new window named `objectName` and titled `title`.
  // No defaults: always centred at the first size.
  KeptWindow(QWidget* content, const QString& objectName, const QString& title, Frame frame, Defaults* defaults,
             Hooks hooks = {});
  // Remembers where a shown window is, then closes it for good.
  ~KeptWindow() override;

  // Brings the window to the front, restored from the task bar when it was minimized.
  void show();
  QWidget* window() const { return window_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WindowPlacement::Kept kept() const;
  void remember();

  Frame frame_;
  Defaults* defaults_;
  Hooks hooks_;
  QPointer<QWidget> window_;
};

}  // namespace vesk
