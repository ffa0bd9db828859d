/*
 * Builds the cleanup window's chain of objects on the first open() and keeps it until the feature
 * is destroyed. The measurement is made first, the model is built over it and the window gets the
 * model's pointer, so they have to be made in that order and dropped in reverse. Later calls to
 * open() show the same window over the same model.
 */
#include "App/Cleanup/CleanupFeature.h"

#include <QPointer>

#include "App/Cleanup/CleanupWindowController.h"
#include "Core/Text/AppLocale.h"
#include "Platform/Defaults.h"
#include "PlatformUI/Scheduler.h"

namespace vesk {

CleanupFeature::Dependencies CleanupFeature::Dependencies::forThisMachine(FileRevealer& revealer,
                                                                          const Workspace& workspace,
                                                                          Defaults& defaults, Scheduler& scheduler,
                                                                          std::shared_ptr<const PowerProfileWatcher> powerProfile,
                                                                          std::shared_ptr<CleanupRegistry> registry) {
  Dependencies deps;
  // Made at the window's first opening.
  deps.measurement = [powerProfile = std::move(powerProfile), &scheduler] {
    // Copies the shared pointer and does not move it out, so the factory can be called more than
    // once.
    return StorageMeasurementController::Dependencies::forThisMachine(powerProfile, scheduler);
  };
  deps.analyses = [registry = std::move(registry)](StorageMeasurementController& measurement) {
    return CleanupModel::Dependencies::forThisMachine(measurement, registry);
  };
  deps.desktop = CleanupDesktop::of(revealer, workspace);
  deps.defaults = &defaults;
  deps.locale = [] { return AppLocale::current(); };
  return deps;
}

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
    // The locale is read once, here; later calls to open() do not ask for it again.
    window_ = std::make_unique<CleanupWindowController>(CleanupWindowController::Dependencies{
        model_.get(), deps_.desktop, deps_.defaults, deps_.locale(), deps_.makeHistorySection, deps_.history});
  }
  window_->show();
}

std::function<void()> CleanupFeature::opener() {
  // The QPointer turns null when the feature is destroyed, so a button that outlives it does
  // nothing.
  return [self = QPointer<CleanupFeature>(this)] {
    if (self) self->open();
  };
}

// Before the first open() there is no model, so nothing can be moving.
bool CleanupFeature::isMoving() const { return model_ && model_->isMoving(); }

}  // namespace vesk
