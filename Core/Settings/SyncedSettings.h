#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// The seven settings that stay equal on every machine of the user, in the form the synced
// file carries them: metrics by raw name, the enabled set as a sorted list.
struct SyncedSettings {
  static constexpr std::int64_t kCurrentVersion = 2;

  std::int64_t version = kCurrentVersion;
  std::vector<std::string> metricOrder;
  std::vector<std::string> enabledMetrics;  // ascending
  bool desktopAlerts = true;
  bool connectionAlerts = true;
  bool latencyMonitoring = true;
  bool tracksSessions = false;

  bool operator==(const SyncedSettings&) const = default;

  // What a fresh installation shows.
  static SyncedSettings factoryDefaults();
};

}  // namespace vesk
