#pragma once
#include <QObject>

#include "PlatformUI/Observable.h"

namespace vesk {

class Defaults;

// The two switches of the disk-growth history as the settings window sees them: whether
// growth is recorded ("diskGrowthHistoryEnabled", read only here) and whether a rapid loss of
// free space raises an alert ("diskGrowthAlertsEnabled"); both default to on. Until the
// history monitor runs, these are its stored settings and nothing acts on them. Main thread.
class DiskGrowthSettings : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kEnabledKey = "diskGrowthHistoryEnabled";
  static constexpr const char* kAlertsKey = "diskGrowthAlertsEnabled";

  explicit DiskGrowthSettings(Defaults& defaults, QObject* parent = nullptr);

  bool isEnabled() const;
  bool alertsEnabled() const { return alertsEnabled_; }
  void setAlertsEnabled(bool enabled) { alertsEnabled_ = enabled; }

 signals:
  void changed();

 private:
  Defaults& defaults_;
  Observable<bool> alertsEnabled_;
};

}  // namespace vesk
