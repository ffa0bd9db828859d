#pragma once
#include <optional>
#include <string>

#include "Core/DiskHistory/DiskHistoryAlertReservation.h"
#include "Core/DiskHistory/DiskHistoryCapacityStatus.h"
#include "Core/DiskHistory/DiskHistoryState.h"
#include "Platform/DiskHistory/DiskHistoryStoreFailure.h"

namespace vesk {

// What every operation of the history worker reports back to the monitor.
struct DiskHistoryTick {
  DiskHistoryState state;                                   // the worker's whole history
  std::optional<std::string> measuringLocationID;           // the folder being walked
  bool persistenceFailed = false;                           // the last save failed
  bool didSampleVolume = false;                             // this operation recorded a volume sample
  std::optional<DiskHistoryStoreFailure> loadFailure;       // why the archive cannot be used
  DiskHistoryCapacityStatus capacityStatus = DiskHistoryCapacityStatus::waiting;
  std::optional<double> lastCapacityAttempt;                // seconds since 2001
  std::optional<DiskHistoryAlertReservation> alertReservation;  // only from a successful reservation

  friend bool operator==(const DiskHistoryTick&, const DiskHistoryTick&) = default;
};

}  // namespace vesk
