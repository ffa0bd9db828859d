#include "App/Cleanup/CleanupWindowController.h"

#include <QCloseEvent>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include "App/Cleanup/CleanupModel.h"
#include "App/Cleanup/CleanupView.h"
#include "App/Storage/StorageMeasurementController.h"
#include "Platform/StringTable.h"
#include "PlatformUI/WindowPlacement.h"

namespace vesk {

CleanupWindowController::CleanupWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

CleanupWindowController::~CleanupWindowController() {
  if (window_ && window_->isVisible())
    WindowPlacement::remember(*window_, deps_.defaults, kFrameKey, WindowPlacement::Kept::frame);
  delete window_;
}

void CleanupWindowController::show() {
  if (!window_) window_ = makeWindow();
  deps_.model->storageMeasurement().setWindowAvailable(true);
  window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

QWidget* CleanupWindowController::makeWindow() {
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setObjectName(QStringLiteral("VeskCleanup"));
  window->setWindowTitle(QString::fromStdString(localized("Vesk Cleanup")));
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new CleanupView({deps_.model, deps_.desktop, deps_.locale, deps_.makeHistorySection, deps_.history});
  layout->addWidget(view_);
  window->setMinimumSize(kMinimumSize);
  window->resize(kSize);
  WindowPlacement::restore(*window, deps_.defaults, kFrameKey, WindowPlacement::Kept::frame, kMinimumSize);
  window->installEventFilter(this);
  return window;
}

bool CleanupWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Close:
      // Items half way to the Trash must not lose the window that reports them.
      if (deps_.model->isMoving()) {
        event->ignore();
        return true;
      }
      deps_.model->cancel();
      deps_.model->storageMeasurement().setWindowAvailable(false);
      break;
    case QEvent::Hide:
      WindowPlacement::remember(*window_, deps_.defaults, kFrameKey, WindowPlacement::Kept::frame);
      break;
    case QEvent::WindowStateChange:
      // Minimized pauses a detailed measurement; shown again, it goes on.
      if (window_->isVisible()) deps_.model->storageMeasurement().setWindowAvailable(!window_->isMinimized());
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vesk
