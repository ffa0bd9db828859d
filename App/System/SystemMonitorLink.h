#pragma once
#include <QObject>

#include <functional>

#include "App/System/ConnectionWatchdog.h"
#include "App/System/SystemMonitor.h"

namespace vesk {

// The system monitor as the connection watchdog's source of link state.
class SystemMonitorLink final : public LinkStateSource {
 public:
  explicit SystemMonitorLink(SystemMonitor& monitor) : monitor_(monitor) {}

  bool isOnline() const override { return monitor_.isOnline(); }
  void observeLink(QObject* receiver, std::function<void()> changed) override {
    QObject::connect(&monitor_, &SystemMonitor::isOnlineChanged, receiver, std::move(changed));
  }

 private:
  SystemMonitor& monitor_;
};

}  // namespace vesk
