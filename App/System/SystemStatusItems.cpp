#include "App/System/SystemStatusItems.h"

#include <QPointer>

#include "App/System/MetricTrayModel.h"
#include "PlatformUI/MainThread.h"

namespace vesk {

SystemStatusItems::SystemStatusItems(MetricTrayModel& monitor, ItemFactory makeItem,
                                     MetricStatusItem::DetailFactory detail, std::shared_ptr<const Clock> clock,
                                     QObject* parent)
    : QObject(parent),
      monitor_(monitor),
      makeItem_(std::move(makeItem)),
      detail_(std::move(detail)),
      clock_(std::move(clock)) {
  monitor_.observe(this, [this] { scheduleSync(); });
  sync();
}

SystemStatusItems::~SystemStatusItems() { invalidate(); }

void SystemStatusItems::scheduleSync() {
  // Several changes in one turn of the event loop lead to one sync.
  if (syncScheduled_) return;
  syncScheduled_ = true;
  MainThread::post(this, [this] {
    syncScheduled_ = false;
    sync();
  });
}

void SystemStatusItems::invalidate() {
  for (auto& [metric, item] : items_) item->tearDown();
  items_.clear();
}

void SystemStatusItems::sync() {
  // A metric whose source this machine lacks is not drawn (the choice itself stays: it is synced
  // to other computers); until the sampler has looked, no item is, so none shows and goes.
  std::set<SystemMetric> enabled;
  if (!monitor_.isSuspended() && monitor_.unavailableMetrics()) {
    for (SystemMetric metric : monitor_.enabledMetrics())
      if (!monitor_.unavailableMetrics()->contains(metric)) enabled.insert(metric);
  }
  const auto& order = monitor_.metricOrder();
  if (order != renderedOrder_) {
    invalidate();
    renderedOrder_ = order;
  }
  for (auto it = items_.begin(); it != items_.end();) {
    if (enabled.count(it->first)) {
      ++it;
      continue;
    }
    it->second->tearDown();
    it = items_.erase(it);
  }
  // Hosts place a new item after those already there: the items that follow it in the order go
  // and come back behind it, so a metric switched off and on again keeps its place.
  bool added = false;
  for (SystemMetric metric : order) {
    if (!enabled.count(metric)) continue;
    const auto found = items_.find(metric);
    if (found == items_.end()) {
      added = true;
    } else if (added) {
      found->second->tearDown();
      items_.erase(found);
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (!enabled.count(*it) || items_.count(*it)) continue;
    items_[*it] = std::make_unique<MetricStatusItem>(*it, monitor_, makeItem_(*it), detail_, clock_);
  }
  // In the configured order: a new item appears with its first picture, and hosts place items
  // in the order they appear.
  for (SystemMetric metric : order) {
    if (auto found = items_.find(metric); found != items_.end()) found->second->render(monitor_.reading());
  }
}

}  // namespace vesk
