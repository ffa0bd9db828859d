#include "App/Uninstall/UninstallFeature.h"

#include <QPointer>

#include "App/Uninstall/UninstallWindowController.h"
#include "Core/Text/AppLocale.h"

namespace vesk {

UninstallFeature::Dependencies UninstallFeature::Dependencies::forThisMachine(FileRevealer& revealer,
                                                                              const Workspace& workspace,
                                                                              Defaults& defaults,
                                                                              std::shared_ptr<CleanupRegistry> registry,
                                                                              std::shared_ptr<const Clock> clock) {
  return {[registry, clock] { return UninstallModel::Dependencies::forThisMachine(registry, clock); },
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

std::function<bool(std::stop_token)> UninstallFeature::applicationsCheck() const {
  return [make = deps_.model](std::stop_token stop) {
    try {
      return !make().scan(stop).applications.empty();
    } catch (const std::exception&) {
      return false;  // a listing that failed or was stopped offers nothing
    }
  };
}

bool UninstallFeature::isRemoving() const { return model_ && model_->isRemoving(); }

}  // namespace vesk
