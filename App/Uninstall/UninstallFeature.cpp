#include "App/Uninstall/UninstallFeature.h"

#include <QPointer>

#include "App/Uninstall/UninstallWindowController.h"
#include "Core/Text/AppLocale.h"

namespace vesk {

UninstallFeature::Dependencies UninstallFeature::Dependencies::forThisMachine(FileRevealer& revealer,
                                                                              const Workspace& workspace,
                                                                              Defaults& defaults,
                                                                              std::shared_ptr<MoveLock> moveLock,
                                                                              std::shared_ptr<const Clock> clock) {
  return {[moveLock, clock] { return UninstallModel::Dependencies::forThisMachine(moveLock, clock); },
          UninstallDesktop::of(revealer, workspace),
          &defaults, [] { return AppLocale::current(); }};
}

UninstallFeature::UninstallFeature(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

// The window goes first: its view reads the model.
UninstallFeature::~UninstallFeature() {
  window_.reset();
  model_.reset();
}

void UninstallFeature::open() {
  if (!window_) {
    model_ = std::make_unique<UninstallModel>(deps_.model());
    window_ = std::make_unique<UninstallWindowController>(
        UninstallWindowController::Dependencies{model_.get(), deps_.desktop, deps_.defaults, deps_.locale()});
  }
  window_->show();
}

std::function<void()> UninstallFeature::opener() {
  return [self = QPointer<UninstallFeature>(this)] {
    if (self) self->open();
  };
}

bool UninstallFeature::isRemoving() const { return model_ && model_->isRemoving(); }

}  // namespace vesk
