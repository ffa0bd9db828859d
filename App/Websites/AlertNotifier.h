#pragma once
#include <QObject>

#include "App/Websites/AlertDelivering.h"
#include "Platform/Defaults.h"
#include "PlatformUI/Notifier.h"
#include "PlatformUI/Observable.h"

namespace vesk {

// Website alerts as desktop notifications, behind the user's switch "desktopAlertsEnabled"
// (absent: on). The notification service has no permission to ask for, so authorization
// succeeds at once; a missing service is logged when an alert fails.
class AlertNotifier : public QObject, public AlertDelivering {
  Q_OBJECT
 public:
  static constexpr const char* kDesktopEnabledKey = "desktopAlertsEnabled";

  AlertNotifier(Defaults& defaults, Notifier& notifications, QObject* parent = nullptr);

  bool desktopEnabled() const override { return desktopEnabled_.get(); }
  // Stores the value on every assignment and asks for permission when it is true.
  void setDesktopEnabled(bool enabled);
  void requestAuthorization() override;
  void deliver(const SiteAlert::Message& message, const WebAddress& url, const std::string& identifier) override;

 signals:
  void desktopEnabledChanged();

 private:
  Defaults& defaults_;
  Notifier& notifications_;
  Observable<bool> desktopEnabled_;
};

}  // namespace vesk
