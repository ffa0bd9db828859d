/*
 * Finds the widget host of this session and ends it once after the build has changed. The steps
 * form a chain of callbacks: the bus names the owner's pid, background work pins that process, the
 * bus is asked again, and only then is the process ended. The bus answers and the results are
 * handled on the main thread, while pinning and ending run in work_. Each branch ends in finish,
 * which stores the build and reports the outcome.
 */
#include "App/WidgetRetirement.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <memory>
#include <string>

#include "Platform/Defaults.h"
#include "Platform/Log.h"
#include "Platform/ProcessHandle.h"
#include "Platform/RunningPrograms.h"
#include "Platform/WidgetReload.h"

namespace vesk {
namespace {

const Log& log() {
  static const Log instance("app");
  return instance;
}

using Pinned = std::shared_ptr<std::optional<ProcessHandle>>;

}  // namespace

WidgetRetirement::WidgetRetirement(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

WidgetRetirement::~WidgetRetirement() = default;

void WidgetRetirement::start(std::function<void(Outcome)> done) {
  done_ = std::move(done);
  // A missing entry counts as 0, so a first launch with build 12 goes on to look for a host, and
  // the next launch of build 12 stops here.
  if (deps_.defaults.integerValue(kLastLaunchedBuildKey).value_or(0) == deps_.build) return finish(Outcome::sameBuild);
  askHostOwner([this](std::optional<pid_t> owner) {
    if (!owner) return finish(Outcome::noHost);
    work_.run(
        this,
        [&programs = deps_.programs, pid = *owner, executable = deps_.widgetsExecutable,
         previous = deps_.previousWidgetsExecutable](std::stop_token) {
          auto pinned = programs.pin(pid, executable);
          // Just after an update the old host may still run from the folder that was moved aside,
          // so that path is tried second.
          if (!pinned && !previous.empty()) pinned = programs.pin(pid, previous);
          return std::make_shared<std::optional<ProcessHandle>>(std::move(pinned));
        },
        [this, pid = *owner](Pinned pinned) {
          if (!*pinned) {
            log().notice("The widget host's bus name belongs to process " + std::to_string(pid) +
                         ", which is not this user's " + deps_.widgetsExecutable.string() + "; it is left alone");
            return finish(Outcome::notOurs);
          }
          // The pid may have passed to another process between the bus's answer and the pin: the
          // pinned process counts only if the name's owner still has its pid.
          askHostOwner([this, pid, pinned](std::optional<pid_t> again) {
            // An empty second answer also differs from the pid, so a host that has left the bus
            // meanwhile counts as noHost and gets no signal.
            if (again != pid) return finish(Outcome::noHost);
            // Ending can wait for the whole grace period, so it must not run on the main thread.
            // The lambda shares the pin, which keeps the process handle alive until the work is
            // done.
            work_.run(
                this, [pinned, grace = deps_.grace](std::stop_token stop) { return (*pinned)->end(grace, stop); },
                [this, pid](ProcessHandle::Ending ending) {
                  using Ending = ProcessHandle::Ending;
                  const std::string process = "The widget host of an older build (process " + std::to_string(pid) + ")";
                  if (ending == Ending::stillRunning) {
                    log().error(process + " did not end, not even on SIGKILL");
                    return finish(Outcome::stillRunning);
                  }
                  log().notice(process + (ending == Ending::quit ? " quit when asked"
                                                                  : " did not quit within the grace period and was killed"));
                  finish(Outcome::ended);
                });
          });
        });
  });
}

// org.freedesktop.DBus.GetConnectionUnixProcessID of the host's well-known name.
void WidgetRetirement::askHostOwner(Owner then) {
  // Without a bus the callback runs at once, inside this call; otherwise it runs later from the
  // event loop.
  if (!deps_.bus.isConnected()) return then(std::nullopt);
  auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("GetConnectionUnixProcessID"));
  call << QString::fromLatin1(WidgetReload::kHostServiceName);
  auto* watcher = new QDBusPendingCallWatcher(deps_.bus.asyncCall(call, kBusTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [then = std::move(then)](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    const QDBusPendingReply<uint> reply = *finished;
    // A name without an owner is the normal case and is not logged. Other errors, a timeout among
    // them, are logged but also reported as no owner, so the caller ends with noHost.
    if (reply.isError()) {
      if (reply.error().name() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        log().error("Could not ask the session bus for the widget host: " + reply.error().message().toStdString());
      return then(std::nullopt);
    }
    then(static_cast<pid_t>(reply.value()));
  });
}

// Stores the build for every outcome except sameBuild, so even after notOurs or stillRunning the
// next launch of this build does not try again. If storing throws, the error is logged and `done_`
// is still called.
void WidgetRetirement::finish(Outcome outcome) {
  try {
    if (outcome != Outcome::sameBuild) deps_.defaults.set(kLastLaunchedBuildKey, deps_.build);
  } catch (const std::exception& error) {
    log().error(std::string("Could not record the build: ") + error.what());
  }
  if (done_) done_(outcome);
}

}  // namespace vesk
