/*
 * Gathers the system monitor's current state into one DetailInputs value for a metric's detail,
 * and joins the monitor's change signals into a single callback.
 */
#include "App/System/Detail/SystemMonitorDetailSource.h"

#include "App/System/SystemMonitor.h"

namespace vesk {

std::optional<DetailInputs> SystemMonitorDetailSource::inputs(SystemMetric metric) const {
  if (!monitor_.reading() || !monitor_.readyDetails().count(metric)) return std::nullopt;
  // The locale field is not filled here and keeps its default.
  DetailInputs inputs;
  inputs.reading = *monitor_.reading();
  inputs.history = monitor_.history();
  inputs.rateHistory = monitor_.rateHistory();
  inputs.connectivityHistory = monitor_.connectivityHistory();
  inputs.isOnline = monitor_.isOnline();
  inputs.hardware = monitor_.hardware();
  return inputs;
}

void SystemMonitorDetailSource::observe(QObject* receiver, std::function<void()> changed) {
  // The seven connections share this one callable, so any state it carries is not split into
  // copies.
  auto shared = std::make_shared<std::function<void()>>(std::move(changed));
  auto call = [shared] { (*shared)(); };
  for (auto signal : {&SystemMonitor::readingChanged, &SystemMonitor::readyDetailsChanged,
                      &SystemMonitor::historyChanged, &SystemMonitor::rateHistoryChanged,
                      &SystemMonitor::connectivityHistoryChanged, &SystemMonitor::isOnlineChanged,
                      &SystemMonitor::hardwareChanged}) {
    // With the receiver as context object, Qt drops the connections when it is destroyed.
    QObject::connect(&monitor_, signal, receiver, call);
  }
}

}  // namespace vesk
