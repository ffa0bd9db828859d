/*
 * Hands nine services to the controller, each with its update-gate rule, and then sets a separate
 * stop order.
 */
#include "App/AppServices.h"

namespace vesk {

void AppServices::registerWith(AppController& controller) const {
  using Gate = AppController::UpdateGate;
  controller.addService(sessionTracking, Gate::suspends);
  controller.addService(updateChecker, Gate::ignores);
  controller.addService(systemMonitor, Gate::stops);
  controller.addService(diskHistory, Gate::stops);
  controller.addService(connectionWatchdog, Gate::stops);
  controller.addService(websiteMonitor, Gate::stops);
  controller.addService(cloudSession, Gate::keepsRunning);
  controller.addService(settingsSync, Gate::keepsRunning);
  controller.addService(usageLoop, Gate::stops);
  // Not the start order reversed: sessionTracking comes first in both. The list names the same
  // nine services as the calls above.
  controller.setStopOrder({&sessionTracking, &settingsSync, &updateChecker, &connectionWatchdog, &websiteMonitor,
                           &systemMonitor, &diskHistory, &usageLoop, &cloudSession});
}

}  // namespace vesk
