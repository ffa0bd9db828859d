#pragma once
#include "App/System/Detail/MetricDetailView.h"

namespace vesk {

class SystemMonitor;

// The detail popovers' view of the system monitor: a metric's inputs once the monitor has
// stored a sample taken while its detail was open.
class SystemMonitorDetailSource : public DetailSource {
 public:
  explicit SystemMonitorDetailSource(SystemMonitor& monitor) : monitor_(monitor) {}

  std::optional<DetailInputs> inputs(SystemMetric metric) const override;
  void observe(QObject* receiver, std::function<void()> changed) override;

 private:
  SystemMonitor& monitor_;
};

}  // namespace vesk
