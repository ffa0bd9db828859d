#include "App/Cleanup/CleanupFeature.h"

#include <QPointer>

#include "App/AppEnvironment.h"
#include "App/Cleanup/CleanupWindowController.h"
#include "Core/Text/AppLocale.h"
#include "Platform/Defaults.h"
#include "PlatformUI/Scheduler.h"

namespace vesk {

CleanupFeature::Dependencies CleanupFeature::Dependencies::forThisMachine(const AppEnvironment& environment,
                                                                          std::function<QWidget*()> makeHistorySection,
                                                                          DiskGrowthSettings& history) {
  Dependencies deps;
  // Made at the window's first opening.
  deps.measurement = [&environment] {
    return StorageMeasurementController::Dependencies::forThisMachine(
        environment.powerProfile, environment.scheduler, *environment.machineSleep, *environment.screenSaver);
  };
  deps.analyses = [registry = environment.cleanupRegistry](StorageMeasurementController& measurement) {
    return CleanupModel::Dependencies::forThisMachine(measurement, registry);
  };
  deps.desktop = CleanupDesktop::of(*environment.fileRevealer, *environment.workspace);
  deps.defaults = &environment.defaults;
  deps.locale = [] { return AppLocale::current(); };
  deps.makeHistorySection = std::move(makeHistorySection);
  deps.history = &history;
  return deps;
}

CleanupFeature::CleanupFeature(const AppEnvironment& environment, std::function<QWidget*()> makeHistorySection,
                               DiskGrowthSettings& history, QObject* parent)
    : CleanupFeature(Dependencies::forThisMachine(environment, std::move(makeHistorySection), history), parent) {}

CleanupFeature::CleanupFeature(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

// The window goes first: it reports to the model, which reports to the measurement.
CleanupFeature::~CleanupFeature() {
  window_.reset();
  model_.reset();
  measurement_.reset();
}

void CleanupFeature::open() {
  if (!window_) {
    measurement_ = std::make_unique<StorageMeasurementController>(deps_.measurement());
    model_ = std::make_unique<CleanupModel>(deps_.analyses(*measurement_));
    window_ = std::make_unique<CleanupWindowController>(CleanupWindowController::Dependencies{
        model_.get(), deps_.desktop, deps_.defaults, deps_.locale(), deps_.makeHistorySection, deps_.history});
  }
  window_->show();
}

std::function<void()> CleanupFeature::opener() {
  return [self = QPointer<CleanupFeature>(this)] {
    if (self) self->open();
  };
}

bool CleanupFeature::isMoving() const { return model_ && model_->isMoving(); }

}  // namespace vesk
