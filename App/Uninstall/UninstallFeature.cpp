#include "App/Uninstall/UninstallFeature.h"

#include <QPointer>

#include "App/AppEnvironment.h"
#include "App/Uninstall/UninstallWindowController.h"
#include "Core/Text/AppLocale.h"
#include "Core/Uninstall/UninstallInventoryService.h"

namespace vesk {

UninstallFeature::Dependencies UninstallFeature::Dependencies::forThisMachine(const AppEnvironment& environment) {
  // The listing the window would show: without a bundle there (every ordinary Linux machine)
  // there is nothing to uninstall.
  auto finds = [clock = environment.clock](std::stop_token stop) {
    try {
      return !UninstallInventoryService::live(clock).scan(stop).applications.empty();
    } catch (const std::exception&) {
      return false;
    }
  };
  return {[moveLock = environment.moveLock, clock = environment.clock] {
            return UninstallModel::Dependencies::forThisMachine(moveLock, clock);
          },
          UninstallDesktop::of(*environment.fileRevealer, *environment.workspace), &environment.defaults,
          [] { return AppLocale::current(); }, std::move(finds)};
}

UninstallFeature::UninstallFeature(const AppEnvironment& environment, QObject* parent)
    : UninstallFeature(Dependencies::forThisMachine(environment), parent) {}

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
