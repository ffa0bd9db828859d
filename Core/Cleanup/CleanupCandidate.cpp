/*
 * Derives an item's label; build data in App/Logs reads "App / Logs", because "Logs" alone would
 * not tell projects apart.
 */
#include "Core/Cleanup/CleanupCandidate.h"

namespace vesk {

std::string CleanupCandidate::name() const {
  if (displayName) return *displayName;
  if (category == CleanupCategory::xcode) return parent.filename().string() + " / " + url.filename().string();
  return url.filename().string();
}

}  // namespace vesk
