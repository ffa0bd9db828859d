#include <gtest/gtest.h>

#include "PlatformUI/DesktopMotionPreference.h"

namespace vesk {
namespace {

TEST(DesktopMotionPreference, HoldsStillOnlyWhenTheDesktopSaysSo) {
  struct Case {
    std::optional<bool> animations;
    std::optional<QString> profile;
    bool reduces;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {true, QStringLiteral("balanced"), false},
      {false, std::nullopt, true},
      {std::nullopt, QStringLiteral("power-saver"), true},
      {true, QStringLiteral("power-saver"), true},
      {true, QStringLiteral("performance"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DesktopMotionPreference::reducesMotion(c.animations, c.profile), c.reduces)
        << c.animations.value_or(-1) << " " << c.profile.value_or("-").toStdString();
}

}  // namespace
}  // namespace vesk
