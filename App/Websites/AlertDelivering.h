#pragma once
#include <string>

#include "Core/WebsiteMonitoring/SiteAlert.h"
#include "Core/WebsiteMonitoring/WebAddress.h"

namespace vesk {

// Shows website alerts. The monitor holds one; the app gives it the desktop AlertNotifier.
class AlertDelivering {
 public:
  virtual ~AlertDelivering() = default;
  virtual bool desktopEnabled() const = 0;
  // Asks for the permission to show alerts; returns at once.
  virtual void requestAuthorization() = 0;
  // Shows one alert; `identifier` is unique per alert. Never fails to the caller.
  virtual void deliver(const SiteAlert::Message& message, const WebAddress& url, const std::string& identifier) = 0;
};

}  // namespace vesk
