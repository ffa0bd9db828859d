/*
 * Chooses the direction of one sync through early returns, each letting the next assume more: that
 * a file exists, that the settings differ, that both sides have a time.
 */
#include "Core/Settings/SettingsSyncPolicy.h"

namespace vesk::SettingsSyncPolicy {

SettingsSyncDecision decide(const SyncedSettings& local, std::optional<Date> localChangedAt,
                            const std::optional<SyncedSettingsFile>& remote, const std::string& localDeviceID) {
  if (!remote) return localChangedAt ? SettingsSyncDecision::upload : SettingsSyncDecision::noChange;
  if (remote->settings == local) return SettingsSyncDecision::noChange;
  if (!localChangedAt) return SettingsSyncDecision::applyRemote;
  // A local change at 10.9 s and a file time of 10.0 s both become 10, so the device ids settle
  // it.
  const auto remoteSecond = std::chrono::floor<std::chrono::seconds>(remote->updatedAt);
  const auto localSecond = std::chrono::floor<std::chrono::seconds>(*localChangedAt);
  if (remoteSecond > localSecond) return SettingsSyncDecision::applyRemote;
  if (remoteSecond < localSecond) return SettingsSyncDecision::upload;
  if (remote->deviceID == localDeviceID) return SettingsSyncDecision::noChange;
  return remote->deviceID > localDeviceID ? SettingsSyncDecision::applyRemote : SettingsSyncDecision::upload;
}

}  // namespace vesk::SettingsSyncPolicy
