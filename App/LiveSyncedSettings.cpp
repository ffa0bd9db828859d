/*
 * Translates between one SyncedSettings value and four running services, keeping no copy of its
 * own. Reading builds the value from the services' current state, applying goes the other way
 * field by field, and observing joins their change signals into one callback. The services are
 * held by reference and must be alive whenever a method runs.
 */
#include "App/LiveSyncedSettings.h"

#include <algorithm>

#include "App/Agents/AgentUpkeep.h"
#include "App/Websites/AlertNotifier.h"
#include "App/System/ConnectionWatchdog.h"
#include "App/System/SystemMonitor.h"

namespace vesk {

namespace {
// Keeps the order of the names and any duplicates; the callers deal with those.
std::vector<SystemMetric> knownMetrics(const std::vector<std::string>& names) {
  std::vector<SystemMetric> metrics;
  for (const auto& name : names)
    if (auto metric = systemMetricFromRaw(name)) metrics.push_back(*metric);
  return metrics;
}
}  // namespace

LiveSyncedSettings::LiveSyncedSettings(SystemMonitor& monitor, ConnectionWatchdog& watchdog,
                                       AlertNotifier& desktopAlerts, AgentUpkeep& agents, QObject* parent)
    : QObject(parent), monitor_(monitor), watchdog_(watchdog), desktopAlerts_(desktopAlerts), agents_(agents) {}

SyncedSettings LiveSyncedSettings::syncedSettings() const {
  SyncedSettings settings;
  for (SystemMetric metric : monitor_.metricOrder()) settings.metricOrder.emplace_back(rawName(metric));
  for (SystemMetric metric : monitor_.enabledMetrics()) settings.enabledMetrics.emplace_back(rawName(metric));
  // Which metrics are enabled has no order, so sorting by raw name gives equal sets equal lists.
  // metricOrder stays unsorted because its order is the setting.
  std::sort(settings.enabledMetrics.begin(), settings.enabledMetrics.end());
  settings.desktopAlerts = desktopAlerts_.desktopEnabled();
  settings.connectionAlerts = watchdog_.alertsEnabled();
  settings.latencyMonitoring = watchdog_.latencyMonitoringEnabled();
  settings.tracksSessions = agents_.tracksSessions();
  return settings;
}

void LiveSyncedSettings::applySyncedSettings(const SyncedSettings& settings) {
  // The version is not looked at; unknown metric names are dropped.
  const auto order = MetricOrder::normalized(knownMetrics(settings.metricOrder));
  // Compared after normalizing, so an incoming list that normalizes to the current order leaves
  // the monitor alone.
  if (order != monitor_.metricOrder()) monitor_.setMetricOrder(order);
  const auto enabledList = knownMetrics(settings.enabledMetrics);
  // As a set, repeated names and their order make no difference to the comparison.
  const SystemMonitor::MetricSet enabled(enabledList.begin(), enabledList.end());
  if (enabled != monitor_.enabledMetrics()) monitor_.setEnabledMetrics(enabled);
  if (settings.desktopAlerts != desktopAlerts_.desktopEnabled()) desktopAlerts_.setDesktopEnabled(settings.desktopAlerts);
  if (settings.connectionAlerts != watchdog_.alertsEnabled()) watchdog_.setAlertsEnabled(settings.connectionAlerts);
  if (settings.latencyMonitoring != watchdog_.latencyMonitoringEnabled())
    watchdog_.setLatencyMonitoringEnabled(settings.latencyMonitoring);
  if (settings.tracksSessions != agents_.tracksSessions()) agents_.setTracksSessions(settings.tracksSessions);
}

// The receiver is the context of each connection, so Qt drops them when it is destroyed. Each
// signal calls `changed` by itself and without a value: applying several settings can call it
// several times. A second call of this method adds a second set of connections.
void LiveSyncedSettings::observeSyncedSettings(QObject* receiver, std::function<void()> changed) {
  auto call = [changed = std::move(changed)] { changed(); };
  connect(&monitor_, &SystemMonitor::metricOrderChanged, receiver, call);
  connect(&monitor_, &SystemMonitor::enabledMetricsChanged, receiver, call);
  connect(&desktopAlerts_, &AlertNotifier::desktopEnabledChanged, receiver, call);
  connect(&watchdog_, &ConnectionWatchdog::alertsEnabledChanged, receiver, call);
  connect(&watchdog_, &ConnectionWatchdog::latencyMonitoringEnabledChanged, receiver, call);
  connect(&agents_, &AgentUpkeep::changed, receiver, call);
}

}  // namespace vesk
