#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/DiskHistory/DiskHistoryNotifications.h"
#include "Core/System/SystemReading.h"

class QWidget;

namespace vesk {

struct AppEnvironment;
class DiskGrowthModel;
class DiskGrowthSettings;
class DiskHistoryMonitor;
class MetricTrayModel;
class Notifier;
class Service;

// The disk growth history as the app puts it together: the monitor over this machine, its
// alert shown through the app's one notifier, the processor load taken from the system monitor,
// its switches those of the settings window; the monitor as a service for the controller and
// the disk growth screen for the cleanup window. Main thread.
class DiskHistoryFeature {
 public:
  // `switches` and `systemMonitor` outlive the feature.
  DiskHistoryFeature(const AppEnvironment& environment, DiskGrowthSettings& switches,
                     const MetricTrayModel& systemMonitor);
  ~DiskHistoryFeature();

  // The monitor, to register with the controller after the system monitor: the controller
  // starts it once no update is required and stops it when one is.
  Service& service();
  DiskGrowthModel& model();
  // A new disk growth screen over the monitor (the caller owns it).
  QWidget* makeView(QWidget* parent = nullptr) const;

  // The monitor's notification operations over `notifier`: a notification can be shown while a
  // notification service is there, and counts as delivered when the service showed it.
  static DiskHistoryNotifications notifications(std::shared_ptr<Notifier> notifier,
                                                std::function<std::string()> locale);
  // The user + system share of the reading's processor part; none without one.
  static std::optional<double> processorUse(const std::optional<SystemReading>& reading);

 private:
  const AppEnvironment& environment_;
  std::unique_ptr<DiskHistoryMonitor> monitor_;
};

}  // namespace vesk
