#pragma once
#include <QObject>

#include <functional>

#include "Core/Settings/SyncedSettings.h"

namespace vesk {

// Where the settings sync reaches the live settings: it produces them from the running
// services and applies received ones to them. Main thread only.
class SyncedSettingsSource {
 public:
  virtual ~SyncedSettingsSource() = default;
  // The live values; unchanged services give equal values on every call.
  virtual SyncedSettings syncedSettings() const = 0;
  // Sets each service whose value differs; each persists and acts on its own setting.
  virtual void applySyncedSettings(const SyncedSettings& settings) = 0;
  // Calls `changed` on the main thread, while `receiver` lives, whenever one of the values
  // behind syncedSettings() may have changed.
  virtual void observeSyncedSettings(QObject* receiver, std::function<void()> changed) = 0;
};

}  // namespace vesk
