#pragma once
#include <QObject>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "Core/System/SystemReading.h"

namespace vesk {

// What the metric tray items need of the system monitor: which metrics show, in which order,
// the newest reading, and word of a detail opening and closing so the monitor samples what it
// shows. Main thread only.
class MetricTrayModel {
 public:
  virtual ~MetricTrayModel() = default;
  virtual bool isSuspended() const = 0;
  virtual const std::set<SystemMetric>& enabledMetrics() const = 0;
  virtual const std::vector<SystemMetric>& metricOrder() const = 0;
  virtual const std::optional<SystemReading>& reading() const = 0;
  // The metrics this machine has no source for at all (no graphics utilisation, no processor
  // temperature sensor); none until the sampler has looked.
  virtual const std::optional<std::set<SystemMetric>>& unavailableMetrics() const = 0;
  virtual void detailDidOpen(SystemMetric metric) = 0;
  virtual void detailDidClose(SystemMetric metric) = 0;
  // Calls `changed` after each change of the above while `receiver` lives.
  virtual void observe(QObject* receiver, std::function<void()> changed) = 0;
};

}  // namespace vesk
