#pragma once

namespace vesk {

// How complete one folder measurement is.
enum class StorageOverviewStatus {
  complete,     // the whole folder was walked
  partial,      // the walk stopped early or skipped something; at least one reason is set
  unavailable,  // not measured at all: not opened, not allowed, overlapping, another device
  missing,      // a component of the folder's path does not exist
};

}  // namespace vesk
