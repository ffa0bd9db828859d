/*
 * Builds the uninstaller's view and its window on the first show() and reuses both afterwards. The
 * view draws from the model, while the window asks that same model whether it may close and tells
 * it when it does.
 */
#include "App/Uninstall/UninstallWindowController.h"

#include "App/Uninstall/UninstallModel.h"
#include "App/Uninstall/UninstallView.h"
#include "Platform/StringTable.h"
#include "PlatformUI/KeptWindow.h"

namespace vesk {

UninstallWindowController::UninstallWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

UninstallWindowController::~UninstallWindowController() = default;

// Null until the first show().
QWidget* UninstallWindowController::window() const { return window_ ? window_->window() : nullptr; }

void UninstallWindowController::show() {
  UninstallModel* model = deps_.model;
  if (!window_) {
    view_ = new UninstallView({model, deps_.desktop, deps_.locale});
    KeptWindow::Hooks hooks;
    // Items half way to the Trash must not lose the window that reports them.
    hooks.mayClose = [model] { return !model->isRemoving(); };
    // The hooks hold the model pointer and not the controller, so they rely on the model outliving
    // the window.
    hooks.closing = [model] { model->cancel(); };
    window_ = std::make_unique<KeptWindow>(view_, QStringLiteral("VeskUninstall"),
                                           QString::fromStdString(localized("Uninstall applications")),
                                           KeptWindow::Frame{kFrameKey, kSize, kMinimumSize}, deps_.defaults,
                                           std::move(hooks));
  }
  // The window comes up before a scan starts, so the scan's progress row appears in a visible
  // window.
  window_->show();
  // Later showings keep the list; "Refresh applications" scans again.
  if (!model->inventory()) model->load();
}

}  // namespace vesk
