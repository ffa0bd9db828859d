#pragma once
#include <string>

#include "Core/Storage/StorageMeasurementReason.h"

namespace vesk {

// Why a running measurement is not advancing.
struct StorageMeasurementPause {
  enum class Kind {
    resources,  // the latest reading holds it; `reasons` are its hold reasons, in order
    asleep,     // the machine or the display sleeps
    hidden,     // the cleanup window is minimized or closed
  };
  Kind kind = Kind::asleep;
  StorageMeasurementReasons reasons;

  static StorageMeasurementPause resources(StorageMeasurementReasons reasons) { return {Kind::resources, std::move(reasons)}; }
  static StorageMeasurementPause asleep() { return {Kind::asleep, {}}; }
  static StorageMeasurementPause hidden() { return {Kind::hidden, {}}; }

  bool operator==(const StorageMeasurementPause&) const = default;
};

// The line the cleanup window shows; for `resources` it ends with a colon, and the window
// writes the reasons' labels after it.
std::string label(const StorageMeasurementPause& pause);

}  // namespace vesk
