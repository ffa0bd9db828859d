/*
 * Makes the uninstaller's model and window on the first opening and shows the same pair
 * afterwards. The model's dependencies come from a function, so the services behind them are not
 * built until open() runs.
 */
#include "App/Uninstall/UninstallFeature.h"

#include <QPointer>

#include "App/AppEnvironment.h"
#include "App/Uninstall/UninstallWindowController.h"
#include "Core/Text/AppLocale.h"

namespace vesk {

UninstallFeature::Dependencies UninstallFeature::Dependencies::forThisMachine(const AppEnvironment& environment) {
  return {[registry = environment.cleanupRegistry, clock = environment.clock] {
            return UninstallModel::Dependencies::forThisMachine(registry, clock);
          },
          UninstallDesktop::of(*environment.fileRevealer, *environment.workspace), &environment.defaults,
          [] { return AppLocale::current(); }};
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

// The model comes first because the window takes a plain pointer to it. The locale is read once,
// when the window is made.
void UninstallFeature::open() {
  if (!window_) {
    model_ = std::make_unique<UninstallModel>(deps_.model());
    window_ = std::make_unique<UninstallWindowController>(
        UninstallWindowController::Dependencies{model_.get(), deps_.desktop, deps_.defaults, deps_.locale()});
  }
  window_->show();
}

// The guarded pointer turns the call into nothing once the feature is destroyed.
std::function<void()> UninstallFeature::opener() {
  return [self = QPointer<UninstallFeature>(this)] {
    if (self) self->open();
  };
}

// False before the first opening, when there is no model yet.
bool UninstallFeature::isRemoving() const { return model_ && model_->isRemoving(); }

}  // namespace vesk
