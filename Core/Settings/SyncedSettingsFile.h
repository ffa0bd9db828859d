#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Settings/SyncedSettings.h"

namespace vesk {

// The record kept in "settings.json" in the sync folder: the settings, when they last changed
// on the machine that wrote them, and that machine's identifier.
struct SyncedSettingsFile {
  using Date = std::chrono::system_clock::time_point;

  Date updatedAt;        // stored to whole seconds
  std::string deviceID;  // upper-case UUID text
  SyncedSettings settings;

  bool operator==(const SyncedSettingsFile&) const = default;

  // Pretty-printed JSON with sorted keys; `updatedAt` as ISO 8601 UTC in whole seconds.
  std::string encoded() const;
  // None for anything but a complete record of a version this build understands: not JSON,
  // a missing key, a wrong type, a date not written the way encoded() writes it, or a
  // settings version above the current one.
  static std::optional<SyncedSettingsFile> decode(std::string_view bytes);
};

}  // namespace vesk
