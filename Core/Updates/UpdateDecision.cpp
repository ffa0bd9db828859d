/*
 * Compares the running build with the manifest's two thresholds, the minimum first. With
 * minimumBuild 50 and build 60, running build 49 is required, 50 is available and 60 is up to
 * date.
 */
#include "Core/Updates/UpdateDecision.h"

namespace vesk {

UpdateDecision UpdateDecision::make(const std::optional<ReleaseManifest>& manifest, std::int64_t currentBuild) {
  if (!manifest) return {};
  if (currentBuild < manifest->minimumBuild) return {Kind::required, manifest};
  if (currentBuild < manifest->build) return {Kind::available, manifest};
  return {};
}

}  // namespace vesk
