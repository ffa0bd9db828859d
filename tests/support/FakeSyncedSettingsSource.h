#pragma once
// Qt test double; include only from Qt test sources.
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

#include "App/Settings/SyncedSettingsSource.h"

namespace vesk {

// Live settings held in memory: set() is a local change, an apply stores what it is given.
// Observers hear of every real change, like the services' own signals.
class FakeSyncedSettingsSource final : public SyncedSettingsSource {
 public:
  SyncedSettings syncedSettings() const override { return value; }
  void applySyncedSettings(const SyncedSettings& settings) override {
    ++applied;
    set(settings);
  }
  void observeSyncedSettings(QObject* receiver, std::function<void()> changed) override {
    observers.emplace_back(receiver, std::move(changed));
  }
  void set(SyncedSettings next) {
    if (next == value) return;
    value = std::move(next);
    for (auto& [receiver, changed] : observers)
      if (receiver) changed();
  }

  SyncedSettings value = SyncedSettings::factoryDefaults();
  int applied = 0;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> observers;
};

}  // namespace vesk
