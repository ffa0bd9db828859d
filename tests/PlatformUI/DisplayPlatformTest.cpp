// Which Qt platform the programs ask for in each kind of session.
#include <gtest/gtest.h>

#include <map>

#include "PlatformUI/DisplayPlatform.h"

namespace vesk {
namespace {

// Of the cases, only the one with both WAYLAND_DISPLAY and DISPLAY set and no QT_QPA_PLATFORM
// expects "xcb". Dropping either display variable, or adding the user's own platform, gives
// nullopt.
TEST(DisplayPlatform, WaylandSessionsWithXwaylandUseIt) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Environment environment;
    std::optional<std::string> platform;
  };
  const Case cases[] = {
      {"GNOME on Wayland with Xwayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "xcb"},
      {"Wayland without Xwayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
      {"an X11 session", {{"DISPLAY", ":0"}}, std::nullopt},
      {"the user's choice wins",
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
       std::nullopt},
      {"no display at all", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Reads the case's own map instead of the process environment, so the session the tests run in
    // cannot change the outcome. A name missing from the map comes back as nullopt, not as an
    // empty string.
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(DisplayPlatform::pick(lookup), c.platform) << c.what;
  }
}

}  // namespace
}  // namespace vesk
