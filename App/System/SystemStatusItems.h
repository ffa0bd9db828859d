#pragma once
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "App/System/MetricStatusItem.h"

namespace vesk {

class MetricTrayModel;

// One tray item per enabled metric that this machine has a source for, in the configured
// order, kept in step with the monitor's choice of metrics, its suspension and its newest
// reading.
class SystemStatusItems : public QObject {
  Q_OBJECT
 public:
  using ItemFactory = std::function<std::unique_ptr<StatusItem>(SystemMetric metric)>;

  // Shows the items for the current state at once. `clock` times the popovers' reopen guard.
  SystemStatusItems(MetricTrayModel& monitor, ItemFactory makeItem, MetricStatusItem::DetailFactory detail,
                    std::shared_ptr<const Clock> clock, QObject* parent = nullptr);
  ~SystemStatusItems() override;

  // Removes every item.
  void invalidate();

  const std::map<SystemMetric, std::unique_ptr<MetricStatusItem>>& items() const { return items_; }

 private:
  void scheduleSync();
  void sync();

  MetricTrayModel& monitor_;
  ItemFactory makeItem_;
  MetricStatusItem::DetailFactory detail_;
  std::shared_ptr<const Clock> clock_;
  std::map<SystemMetric, std::unique_ptr<MetricStatusItem>> items_;
  std::vector<SystemMetric> renderedOrder_;
  bool syncScheduled_ = false;
};

}  // namespace vesk
