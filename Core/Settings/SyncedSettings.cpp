/*
 * Enables every metric that normalizing an empty order yields, and sorts that copy because the
 * defaulted equality compares lists by position.
 */
#include "Core/Settings/SyncedSettings.h"

#include <algorithm>

#include "Core/System/SystemMetric.h"

namespace vesk {

SyncedSettings SyncedSettings::factoryDefaults() {
  SyncedSettings settings;
  for (SystemMetric metric : MetricOrder::normalized({})) settings.metricOrder.emplace_back(rawName(metric));
  settings.enabledMetrics = settings.metricOrder;
  std::sort(settings.enabledMetrics.begin(), settings.enabledMetrics.end());
  return settings;
}

}  // namespace vesk
