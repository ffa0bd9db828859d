#pragma once
#include <cstdint>
#include <optional>

#include "Core/Updates/ReleaseManifest.h"

namespace vesk {

// What the newest verified manifest means for the running build. The shell reacts to `kind`
// (the update gate, the tray's dot, the banners); the views read the manifest.
struct UpdateDecision {
  enum class Kind {
    available,  // a newer build exists; the running one may keep running
    required,   // the running build is below the minimum and must be replaced
    upToDate,   // no newer build is known (also before any manifest is known)
  };

  Kind kind = Kind::upToDate;
  std::optional<ReleaseManifest> manifest;  // present exactly when available or required

  // The rule: no manifest is up to date; a running build below `minimumBuild` is required
  // (even when `build` is not above it); below `build` is available; otherwise up to date.
  // Equality never counts as behind.
  static UpdateDecision make(const std::optional<ReleaseManifest>& manifest, std::int64_t currentBuild);

  bool operator==(const UpdateDecision&) const = default;
};

}  // namespace vesk
