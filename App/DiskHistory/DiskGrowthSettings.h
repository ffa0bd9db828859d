#pragma once
#include <QObject>

#include "PlatformUI/Observable.h"

namespace vesk {

class Defaults;

// The two switches of the disk growth history, kept in the app's defaults: whether growth is
// recorded ("diskGrowthHistoryEnabled") and whether a rapid loss of free space raises an alert
// ("diskGrowthAlertsEnabled"); a value that is absent or not a Boolean reads as on, and reading
// writes nothing. The history monitor runs by them and the settings window shows them; every
// assignment, also of the same value, writes its key. Main thread.
class DiskGrowthSettings : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kEnabledKey = "diskGrowthHistoryEnabled";
  static constexpr const char* kAlertsKey = "diskGrowthAlertsEnabled";

  explicit DiskGrowthSettings(Defaults& defaults, QObject* parent = nullptr);

  bool isEnabled() const { return isEnabled_; }
  void setEnabled(bool enabled) { isEnabled_ = enabled; }
  bool alertsEnabled() const { return alertsEnabled_; }
  void setAlertsEnabled(bool enabled) { alertsEnabled_ = enabled; }

 signals:
  // A switch changed its value.
  void changed();

 private:
  Observable<bool> isEnabled_;
  Observable<bool> alertsEnabled_;
};

}  // namespace vesk
