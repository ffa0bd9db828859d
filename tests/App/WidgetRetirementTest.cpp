#include "App/WidgetRetirement.h"

#include <gtest/gtest.h>

#include "Platform/Defaults.h"
#include "tests/support/FakeRunningPrograms.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

// Widget hosts of another build are ended once, at the first launch of a new build.
TEST(WidgetRetirementTest, EndsTheWidgetHostsOnlyWhenTheBuildChanged) {
  const std::filesystem::path widgets = "/opt/vesk/bin/vesk-widgets";
  struct Case {
    const char* name;
    std::optional<long long> stored;
    int ended;
  } cases[] = {{"first launch", std::nullopt, 2}, {"same build", 10203, 0}, {"other build", 10100, 2}};
  for (const auto& c : cases) {
    test::TempHome home;
    Defaults defaults(home.root() / "defaults.json");
    if (c.stored) defaults.set(WidgetRetirement::kLastLaunchedBuildKey, *c.stored);
    test::FakeRunningPrograms programs;
    programs.running[widgets] = {41, 42};
    programs.running["/usr/bin/other"] = {43};
    EXPECT_EQ(WidgetRetirement::retireAfterUpdate(defaults, programs, widgets, 10203), c.ended) << c.name;
    EXPECT_EQ(programs.running.count("/usr/bin/other"), 1u) << c.name;
    EXPECT_EQ(defaults.integerValue(WidgetRetirement::kLastLaunchedBuildKey), 10203) << c.name;
  }
}

}  // namespace
}  // namespace vesk
