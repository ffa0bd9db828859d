#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "Core/Settings/SyncedSettings.h"
#include "Core/Settings/SyncedSettingsFile.h"

namespace vesk {

// What one synchronisation does with the local settings and the synced file.
enum class SettingsSyncDecision { upload, applyRemote, noChange };

// The pure rule of the settings sync: the side whose settings changed last wins; fields are
// never merged.
namespace SettingsSyncPolicy {

using Date = std::chrono::system_clock::time_point;

// The file keeps its time to whole seconds, so times are compared in whole seconds: a local
// time a fraction after the file's is the same moment as far as the file can tell. Two
// machines whose changes fall in one second would otherwise each see their own change as the
// later one and overwrite each other forever; such a tie goes to the greater device id, which
// both machines work out alike. A tie with the file's own writer changes nothing.
SettingsSyncDecision decide(const SyncedSettings& local, std::optional<Date> localChangedAt,
                            const std::optional<SyncedSettingsFile>& remote, const std::string& localDeviceID);

}  // namespace SettingsSyncPolicy

}  // namespace vesk
