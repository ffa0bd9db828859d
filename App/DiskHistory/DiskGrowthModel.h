#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/DiskHistory/DiskHistoryCapacityStatus.h"
#include "Core/DiskHistory/DiskHistoryState.h"
#include "Core/Storage/StorageOverviewLocation.h"
#include "Platform/DiskHistory/DiskHistoryStoreFailure.h"

class QObject;

namespace vesk {

// What the disk growth screen reads of the history monitor, the two switches it sets and the
// load it asks for. Views hold this, never the monitor. Main thread only.
class DiskGrowthModel {
 public:
  virtual ~DiskGrowthModel() = default;

  virtual bool isEnabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool alertsEnabled() const = 0;
  virtual void setAlertsEnabled(bool enabled) = 0;

  virtual const DiskHistoryState& state() const = 0;
  virtual const std::optional<std::string>& measuringLocationID() const = 0;
  virtual bool foldersPaused() const = 0;
  virtual bool persistenceFailed() const = 0;
  virtual const std::optional<DiskHistoryStoreFailure>& loadFailure() const = 0;
  virtual DiskHistoryCapacityStatus capacityStatus() const = 0;
  virtual const std::optional<double>& lastCapacityAttempt() const = 0;  // seconds since 2001
  virtual const std::vector<StorageOverviewLocation>& locations() const = 0;

  // Reads the archive and publishes it; `done` runs afterwards.
  virtual void loadIfNeeded(std::function<void()> done = {}) = 0;
  // Calls `changed` after each change of the above while `receiver` lives.
  virtual void observe(QObject* receiver, std::function<void()> changed) = 0;
};

}  // namespace vesk
