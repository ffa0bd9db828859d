/*
 * Builds the cleanup view and its window on the first show() and connects the window's life to the
 * model. The hooks handed to KeptWindow carry closing and minimizing back to the analysis and the
 * measurement.
 */
#include "App/Cleanup/CleanupWindowController.h"

#include "App/Cleanup/CleanupModel.h"
#include "App/Cleanup/CleanupView.h"
#include "App/Storage/StorageMeasurementController.h"
#include "Platform/StringTable.h"
#include "PlatformUI/KeptWindow.h"

namespace vesk {

CleanupWindowController::CleanupWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

// Defined here because the header only declares KeptWindow, and destroying the unique_ptr needs
// the complete type.
CleanupWindowController::~CleanupWindowController() = default;

QWidget* CleanupWindowController::window() const { return window_ ? window_->window() : nullptr; }

void CleanupWindowController::show() {
  if (!window_) makeWindow();
  // Needed on each show, not just the first, because closing the window sets this to false.
  deps_.model->storageMeasurement().setWindowAvailable(true);
  window_->show();
}

void CleanupWindowController::makeWindow() {
  // The values are matched to the view's Dependencies by position, so their order must follow that
  // struct.
  view_ = new CleanupView({deps_.model, deps_.desktop, deps_.locale, deps_.makeHistorySection, deps_.history});
  CleanupModel* model = deps_.model;
  KeptWindow::Hooks hooks;
  // Items half way to the Trash must not lose the window that reports them.
  hooks.mayClose = [model] { return !model->isMoving(); };
  hooks.closing = [model] {
    model->cancel();
    model->storageMeasurement().setWindowAvailable(false);
  };
  // Minimized pauses a detailed measurement; shown again, it goes on.
  hooks.stateChanged = [this, model] {
    model->storageMeasurement().setWindowAvailable(!window_->window()->isMinimized());
  };
  window_ = std::make_unique<KeptWindow>(view_, QStringLiteral("VeskCleanup"),
                                         QString::fromStdString(localized("Vesk Cleanup")),
                                         KeptWindow::Frame{kFrameKey, kSize, kMinimumSize}, deps_.defaults,
                                         std::move(hooks));
}

}  // namespace vesk
