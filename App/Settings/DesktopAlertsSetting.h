#pragma once
#include <QObject>

#include "PlatformUI/Observable.h"

namespace vesk {

class Defaults;

// Whether website alerts are shown as desktop notifications ("desktopAlertsEnabled", absent =
// on). The website alert notifier reads it before it posts; the Notifications tab and the
// settings sync set it. Every assignment is stored. Main thread only.
class DesktopAlertsSetting : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kKey = "desktopAlertsEnabled";

  explicit DesktopAlertsSetting(Defaults& defaults, QObject* parent = nullptr);

  bool desktopEnabled() const { return desktopEnabled_; }
  void setDesktopEnabled(bool enabled) { desktopEnabled_ = enabled; }

 signals:
  void desktopEnabledChanged();

 private:
  Observable<bool> desktopEnabled_;
};

}  // namespace vesk
