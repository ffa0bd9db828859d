#pragma once
// For tests of the app's views; header-only because the support library has no Qt.
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "App/Agents/AgentLauncher.h"
#include "App/System/Detail/HandoffButtons.h"
#include "App/System/Detail/MetricDetailView.h"
#include "App/System/NetworkProbe.h"
#include "PlatformUI/Workspace.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/FakeApplicationCatalog.h"
#include "tests/support/FakeOSRelease.h"
#include "tests/support/FakeVolumeLabels.h"
#include "tests/support/ManualScheduler.h"

namespace vesk::test {

// A desktop whose applications the test sets, whose workspace records what it would start
// (program first), an agent launcher over them on a manual scheduler, and a machine whose
// operating system and volume labels the test sets and whose network answers nothing.
struct TestDesktop {
  std::shared_ptr<FakeApplicationCatalog> catalog = std::make_shared<FakeApplicationCatalog>();
  std::shared_ptr<std::vector<QStringList>> started = std::make_shared<std::vector<QStringList>>();
  std::shared_ptr<bool> startsPrograms = std::make_shared<bool>(true);  // false: every start fails
  std::shared_ptr<Workspace> workspace = std::make_shared<Workspace>(Workspace::Dependencies{
      catalog, [started = started, starts = startsPrograms](const QString& program, const QStringList& arguments) {
        started->push_back(QStringList{program} + arguments);
        return *starts;
      }});
  ManualScheduler scheduler;
  std::shared_ptr<AgentLauncher> agents =
      std::make_shared<AgentLauncher>(AgentLauncher::Dependencies{AgentWorkspace::desktop(workspace), &scheduler});

  std::shared_ptr<FakeOSRelease> osRelease = std::make_shared<FakeOSRelease>();
  std::shared_ptr<FakeVolumeLabels> volumeLabels = std::make_shared<FakeVolumeLabels>();
  // Every connect and fetch fails at once, so no test reaches out to the internet.
  std::shared_ptr<NetworkProbe> probe = std::make_shared<NetworkProbe>(NetworkProbe::Dependencies{
      [](const std::string&, int, std::chrono::milliseconds, std::stop_token) { return std::optional<double>(); },
      [](const std::string&, std::chrono::milliseconds, std::stop_token) { return std::optional<std::string>(); },
      [](std::chrono::nanoseconds, std::stop_token) {}, std::make_shared<SystemClock>(),
      [] { return std::string("192.0.2.1"); }, [] { return std::string("https://echo.invalid/"); }});

  // The failures told to the user: title, then body.
  std::shared_ptr<std::vector<std::pair<std::string, std::string>>> failures =
      std::make_shared<std::vector<std::pair<std::string, std::string>>>();

  HandoffButtons::Dependencies handoff() const {
    return {agents, workspace, osRelease, [failures = failures](const std::string& title, const std::string& body) {
              failures->emplace_back(title, body);
            }};
  }
  // A speed test runs against a port that refuses it.
  ClosedPort speedTestServer;

  MetricDetailView::Dependencies details(ConnectionWatchdog* watchdog = nullptr) const {
    return {watchdog,
            handoff(),
            volumeLabels,
            probe,
            ProcessFeed::forThisMachine(Scheduler::main()),
            {},
            &Scheduler::main(),
            [port = speedTestServer.port()](SpeedTest::Done done) {
              SpeedMeasurement::Options options;
              options.server = "http://127.0.0.1:" + std::to_string(port);
              return SpeedTest::start(std::move(done), std::move(options));
            }};
  }
};

}  // namespace vesk::test
