#include "App/WidgetRetirement.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "Platform/Defaults.h"
#include "Platform/ProcRunningPrograms.h"
#include "tests/support/FakeRunningPrograms.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"
#include "tests/support/WidgetHostProcess.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Outcome = WidgetRetirement::Outcome;

const std::filesystem::path kWidgets = VESK_BINARY_DIR "/vesk-widgets";
constexpr long long kBuild = 10203;
// A grace period no loaded machine outlasts: a host that quits when asked is never killed.
constexpr std::chrono::milliseconds kPatientGrace = test::kHangGuard;

// This session's bus, and the app's connection to it.
struct Fixture {
  test::TempHome home;
  Defaults defaults{home.root() / "defaults.json"};
  ProcRunningPrograms programs{"/proc"};
  test::PrivateBus session;
  QDBusConnection bus = session.connect();

  Outcome retire(RunningPrograms& running, std::chrono::milliseconds grace = kPatientGrace,
                 const std::filesystem::path& executable = kWidgets, std::optional<QDBusConnection> on = std::nullopt,
                 const std::filesystem::path& previous = {}) {
    WidgetRetirement retirement({defaults, running, on.value_or(bus), executable, kBuild, grace, previous});
    std::optional<Outcome> outcome;
    retirement.start([&](Outcome finished) { outcome = finished; });
    EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 60s));
    return outcome.value_or(Outcome::stillRunning);
  }
  // The real widget host on this session's bus, once it owns its name; null when it never did.
  std::unique_ptr<test::WidgetHostProcess> startHost() {
    auto host = std::make_unique<test::WidgetHostProcess>(kWidgets, session.address());
    return host->ownsItsName(bus) ? std::move(host) : nullptr;
  }
};

// The host of this session is asked to quit and does; the same user's host of another session
// (another session bus), running the very same executable, is left alone.
TEST(WidgetRetirementTest, RetiresOnlyTheHostOfThisSessionAndAsksItFirst) {
  Fixture f;
  test::PrivateBus otherSession;
  test::WidgetHostProcess elsewhere(kWidgets, otherSession.address());
  ASSERT_TRUE(elsewhere.ownsItsName(otherSession.connect()));
  auto host = f.startHost();
  ASSERT_TRUE(host);

  EXPECT_EQ(f.retire(f.programs), Outcome::ended);
  EXPECT_EQ(host->ended(), true) << "it quit when asked: no SIGKILL";
  EXPECT_TRUE(elsewhere.running());
  EXPECT_EQ(f.defaults.integerValue(WidgetRetirement::kLastLaunchedBuildKey), kBuild);

  // The next start of the same build leaves the new host alone.
  auto next = f.startHost();
  ASSERT_TRUE(next);
  EXPECT_EQ(f.retire(f.programs), Outcome::sameBuild);
  EXPECT_TRUE(next->running());
}

// A host that does not quit within the grace period (stopped here; it handles SIGTERM, so the
// signal stays pending) is killed.
TEST(WidgetRetirementTest, KillsAHostThatDoesNotQuitWithinTheGracePeriod) {
  Fixture f;
  auto host = f.startHost();
  ASSERT_TRUE(host);
  ASSERT_EQ(::kill(host->pid(), SIGSTOP), 0);
  EXPECT_EQ(f.retire(f.programs, 100ms), Outcome::ended);
  EXPECT_EQ(host->ended(), false) << "it died of a signal";
}

// The name's owner is asked for by its pid on this bus, and spared unless it is this user's
// widget host executable.
TEST(WidgetRetirementTest, LeavesANameOwnerThatIsNotThisUsersWidgetHost) {
  Fixture f;
  auto host = f.startHost();
  ASSERT_TRUE(host);

  test::FakeRunningPrograms notOurs;
  EXPECT_EQ(f.retire(notOurs), Outcome::notOurs);
  ASSERT_EQ(notOurs.asked.size(), 1u);
  EXPECT_EQ(notOurs.asked[0].first, host->pid());
  EXPECT_EQ(notOurs.asked[0].second.string(), kWidgets.string());

  f.defaults.remove(WidgetRetirement::kLastLaunchedBuildKey);
  EXPECT_EQ(f.retire(f.programs, kPatientGrace, "/opt/vesk/bin/vesk-widgets"), Outcome::notOurs);
  EXPECT_TRUE(host->running());
}

// An update exchanged the install folder with the new version, so the old host's executable now
// lies in the folder moved aside: it is still this user's host of an older build and is retired.
TEST(WidgetRetirementTest, RetiresTheHostThatRunsFromTheFolderAnUpdateMovedAside) {
  Fixture f;
  const auto lib = f.home.root() / "lib";
  const auto place = [&lib](const char* folder) {
    std::filesystem::create_directories(lib / folder / "bin");
    // A second name of the same file where the file system allows it: the host is large.
    std::error_code crossDevice;
    std::filesystem::create_hard_link(kWidgets, lib / folder / "bin/vesk-widgets", crossDevice);
    if (crossDevice) std::filesystem::copy_file(kWidgets, lib / folder / "bin/vesk-widgets");
    return lib / folder / "bin/vesk-widgets";
  };
  test::WidgetHostProcess old(place("vesk"), f.session.address());
  ASSERT_TRUE(old.ownsItsName(f.bus));
  std::filesystem::rename(lib / "vesk", lib / ".vesk-update");
  const auto current = place("vesk");
  const auto previous = lib / ".vesk-update/bin/vesk-widgets";

  EXPECT_EQ(f.retire(f.programs, kPatientGrace, current), Outcome::notOurs);
  f.defaults.remove(WidgetRetirement::kLastLaunchedBuildKey);
  EXPECT_EQ(f.retire(f.programs, kPatientGrace, current, std::nullopt, previous), Outcome::ended);
  EXPECT_EQ(old.ended(), true) << "it quit when asked";
}

// No host on this session's bus, or no session bus at all (an SSH login): nothing to retire, and
// the build counts as launched.
TEST(WidgetRetirementTest, WithoutAHostOnThisBusNothingIsEnded) {
  Fixture f;
  test::FakeRunningPrograms running;
  EXPECT_EQ(f.retire(running), Outcome::noHost);
  EXPECT_EQ(f.defaults.integerValue(WidgetRetirement::kLastLaunchedBuildKey), kBuild);
  f.defaults.remove(WidgetRetirement::kLastLaunchedBuildKey);
  EXPECT_EQ(f.retire(running, kPatientGrace, kWidgets, QDBusConnection(QStringLiteral("vesk-no-bus"))),
            Outcome::noHost);
  EXPECT_TRUE(running.asked.empty());
}

}  // namespace
}  // namespace vesk
