/*
 * Decides on a Qt platform from environment variables; pick() holds the rule and choose() applies
 * it to the real process.
 */
#include "PlatformUI/DisplayPlatform.h"

#include <cstdlib>

namespace vesk::DisplayPlatform {

std::optional<std::string> pick(const Lookup& environment) {
  if (environment("QT_QPA_PLATFORM")) return std::nullopt;
  if (environment("WAYLAND_DISPLAY") && environment("DISPLAY")) return "xcb";
  return std::nullopt;
}

void choose() {
  const auto platform = pick([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
  });
  // An empty QT_QPA_PLATFORM counts as unset, so the 1 is needed to overwrite it.
  if (platform) setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
}

}  // namespace vesk::DisplayPlatform
