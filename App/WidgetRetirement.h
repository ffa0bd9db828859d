#pragma once
#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "PlatformUI/BackgroundWork.h"

namespace vesk {

class Defaults;
class RunningPrograms;

// Ends the widget host left running by an older build, so the desktop starts the new one. Only
// the host of this session is touched: the process that owns the host's bus name on the app's own
// session bus, and only when it runs this user's widget host executable (or the one an update
// replaced). It is held by its pidfd
// from that check to the last signal, asked to quit (SIGTERM) and killed only when it still runs
// after the grace period. Hosts of other users and of other sessions (other buses) are never
// looked at; without a session bus there is no host of this session to find. The process work
// runs off the main thread; the bus is asked asynchronously. Main thread only.
class WidgetRetirement : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kLastLaunchedBuildKey = "lastLaunchedBuild";
  static constexpr std::chrono::milliseconds kGrace{3000};
  static constexpr int kBusTimeoutMs = 2000;

  enum class Outcome {
    sameBuild,     // the build was launched before: nothing to retire
    noHost,        // no process owns the host's name on this session bus (or there is no bus)
    notOurs,       // the name's owner is not this user's widget host: left alone
    ended,         // the host quit when asked, or was killed after the grace period
    stillRunning,  // the host had not ended even after SIGKILL
  };

  struct Dependencies {
    Defaults& defaults;  // keeps the build launched last
    RunningPrograms& programs;
    QDBusConnection bus;  // the app's own session bus
    std::filesystem::path widgetsExecutable;
    long long build = 0;
    std::chrono::milliseconds grace = kGrace;
    // After an update the old host runs from the folder the update moved aside; empty when
    // there is none.
    std::filesystem::path previousWidgetsExecutable = {};
  };

  explicit WidgetRetirement(Dependencies dependencies, QObject* parent = nullptr);
  ~WidgetRetirement() override;

  // When the build differs from the one launched last, retires this session's widget host; then
  // stores the build and calls `done` on the main thread. Call once.
  void start(std::function<void(Outcome)> done);

 private:
  using Owner = std::function<void(std::optional<pid_t>)>;
  void askHostOwner(Owner then);
  void finish(Outcome outcome);

  Dependencies deps_;
  std::function<void(Outcome)> done_;
  // Declared last: destroyed first, so no process work outlives the rest.
  BackgroundWork work_{"app.halvendrik.Vesk.widget-retirement"};
};

}  // namespace vesk
