/*
 * Wraps a content widget in a top-level window and follows that window through an event filter.
 * The constructor sizes the window before restoring its place, and only then installs the filter,
 * so events during set-up reach no hook. Afterwards close events consult the owner's hooks, and
 * each hide saves the placement.
 */
#include "PlatformUI/KeptWindow.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include "PlatformUI/WindowKeys.h"
#include "PlatformUI/WindowPlacement.h"

namespace vesk {

KeptWindow::KeptWindow(QWidget* content, const QString& objectName, const QString& title, Frame frame,
                       Defaults* defaults, Hooks hooks)
    : frame_(std::move(frame)), defaults_(defaults), hooks_(std::move(hooks)), window_(new QWidget(nullptr, Qt::Window)) {
  window_->setObjectName(objectName);
  window_->setWindowTitle(title);
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  if (frame_.resizable) {
    window_->setMinimumSize(frame_.minimumSize);
    window_->resize(frame_.size);
  } else {
    // No maximize button for a window that cannot grow.
    window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinimizeButtonHint);
    window_->setFixedSize(frame_.size);
  }
  // Comes after the sizing above, so the first size stands when nothing was kept.
  WindowPlacement::restore(*window_, defaults_, frame_.key, kept(), frame_.minimumSize);
  window_->installEventFilter(this);
  new WindowKeys(*window_, WindowKeys::Closing::byKeys);
}

KeptWindow::~KeptWindow() {
  // A hidden window was already saved by its Hide event. The QPointer is null if the window was
  // destroyed elsewhere.
  if (window_ && window_->isVisible()) remember();
  delete window_;
}

void KeptWindow::show() {
  // Clears only the minimized bit, so a maximized window comes back maximized.
  window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

WindowPlacement::Kept KeptWindow::kept() const {
  return frame_.resizable ? WindowPlacement::Kept::frame : WindowPlacement::Kept::origin;
}

void KeptWindow::remember() { WindowPlacement::remember(*window_, defaults_, frame_.key, kept()); }

bool KeptWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Close:
      if (hooks_.mayClose && !hooks_.mayClose()) {
        // Returning true also keeps the event from the widget, whose own handler could accept the
        // close.
        event->ignore();
        return true;
      }
      if (hooks_.closing) hooks_.closing();
      break;
    case QEvent::Hide:
      remember();
      break;
    case QEvent::WindowStateChange:
      // State changes made while the window is hidden are not reported.
      if (window_->isVisible() && hooks_.stateChanged) hooks_.stateChanged();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vesk
