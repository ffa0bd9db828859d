/*
 * Turns link changes and timed latency probes into a connection state and posts a notification
 * when that state changes. Work enters through loopTurn() or the link observer, passes
 * requestEvaluation(), evaluateChain() and evaluate(), and ends in apply(), which publishes the
 * evaluator's verdict. One evaluation runs at a time, and requests made meanwhile collapse into a
 * single re-check. generation_ changes on each start and stop, so a timer or probe left from an
 * earlier run finds a stale number and does nothing.
 */
#include "App/System/ConnectionWatchdog.h"

#include <QPointer>

#include <cmath>

#include "App/System/NetworkProbe.h"
#include "Platform/Defaults.h"
#include "Platform/Log.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

const Log& log() {
  static const Log instance("connection");
  return instance;
}

// A key that was never stored counts as on; only a stored false turns the switch off.
bool storedSwitch(const Defaults& defaults, const char* key) { return defaults.boolValue(key).value_or(true); }

// Fills the %lld placeholders of a localised format in order.
std::string formatIntegers(std::string format, std::initializer_list<long long> values) {
  for (const long long value : values) {
    // With values 120 and 35, "Latency %lld ms, jitter %lld ms." becomes "Latency 120 ms, jitter
    // 35 ms." Searching from the start each time works because inserted digits never form a new
    // placeholder. Surplus values are dropped, surplus placeholders stay in the text.
    const auto at = format.find("%lld");
    if (at == std::string::npos) break;
    format.replace(at, 4, std::to_string(value));
  }
  return format;
}

}  // namespace

ConnectionWatchdog::Dependencies ConnectionWatchdog::Dependencies::forThisMachine(Scheduler& scheduler,
                                                                                 NetworkProbe& probe,
                                                                                 std::shared_ptr<Notifier> notifier) {
  Dependencies dependencies;
  dependencies.scheduler = &scheduler;
  dependencies.probe = [&probe](ProbeDone done) { probe.latencyAsync(4, std::move(done)); };
  dependencies.notifier = std::move(notifier);
  return dependencies;
}

// Only reads the two switches and wires the change signals; nothing is observed or probed until
// start().
ConnectionWatchdog::ConnectionWatchdog(LinkStateSource& monitor, Defaults& defaults, Dependencies dependencies,
                                       QObject* parent)
    : QObject(parent),
      monitor_(monitor),
      defaults_(defaults),
      dependencies_(std::move(dependencies)),
      state_(ConnectionState::online(), [this] { emit stateChanged(); }),
      alertsEnabled_(storedSwitch(defaults, kAlertsKey), [this] { emit alertsEnabledChanged(); },
                     persistedTo<bool>(defaults, kAlertsKey)),
      latencyMonitoringEnabled_(storedSwitch(defaults, kLatencyKey), [this] { emit latencyMonitoringEnabledChanged(); },
                                persistedTo<bool>(defaults, kLatencyKey)) {}

ConnectionWatchdog::~ConnectionWatchdog() = default;

std::chrono::seconds ConnectionWatchdog::probeInterval(const ConnectionState& state) {
  return state.isOnline() ? std::chrono::seconds(60) : std::chrono::seconds(20);
}

// `previous` matters only when `next` is online. Offline and degraded yield a notice whatever came
// before, so callers should pass real changes only, or the user is told twice.
std::optional<ConnectionWatchdog::Notice> ConnectionWatchdog::notice(const ConnectionState& next,
                                                                     const ConnectionState& previous) {
  switch (next.kind) {
    case ConnectionState::Kind::offline:
      return Notice{localized("You're offline"),
                    next.hasLink ? localized("Connected to the network, but the internet isn't reachable.")
                                 : localized("This computer has no network connection.")};
    case ConnectionState::Kind::degraded:
      return Notice{localized("Poor connection"),
                    formatIntegers(localized("Latency %lld ms, jitter %lld ms."),
                                   {std::llround(next.latency), std::llround(next.jitter)})};
    case ConnectionState::Kind::online:
      if (previous.isOnline()) return std::nullopt;
      return Notice{localized("Connection restored"), localized("The internet connection works normally again.")};
  }
  return std::nullopt;
}

void ConnectionWatchdog::setAlertsEnabled(bool enabled) {
  // Assigned before the restart because start() reads the switch: turning alerts off leaves the
  // watchdog stopped with its state reset to online.
  alertsEnabled_ = enabled;
  restart();
}

void ConnectionWatchdog::setLatencyMonitoringEnabled(bool enabled) {
  latencyMonitoringEnabled_ = enabled;
  restart();
}

void ConnectionWatchdog::start() {
  if (!alertsEnabled() || running_) return;
  running_ = true;
  const auto generation = ++generation_;
  // Desktop notification services need no authorisation step.
  if (!observingLink_) {
    // Registered once and kept through stop(), so repeated starts don't stack observers; the
    // running_ test mutes it in between.
    observingLink_ = true;
    monitor_.observeLink(this, [this] {
      if (running_) requestEvaluation({});
    });
  }
  if (latencyMonitoringEnabled()) loopTurn(generation);
}

void ConnectionWatchdog::stop() {
  running_ = false;
  // Disowns a probe still in flight. Its chain is then dropped without reaching the code that
  // clears checking_, so the flag is cleared here; otherwise the next start would only queue
  // re-checks behind an evaluation that never ends.
  ++generation_;
  sleep_.reset();
  checking_ = false;
  recheckPending_ = false;
}

void ConnectionWatchdog::restart() {
  stop();
  evaluator_ = ConnectionEvaluator{};
  // Set directly and not through apply(), so a restart posts no "Connection restored" notice.
  state_ = ConnectionState::online();
  start();
}

void ConnectionWatchdog::loopTurn(unsigned long long generation) {
  if (!running_ || generation != generation_) return;
  // Runs after the evaluation, so the pause is counted from its end and its length follows the
  // state just found.
  auto sleepThen = [this, generation] {
    if (!running_ || generation != generation_) return;
    QPointer<ConnectionWatchdog> self(this);
    sleep_ = dependencies_.scheduler->schedule(probeInterval(state()), std::chrono::seconds(5), [self, generation] {
      if (self) self->loopTurn(generation);
    });
  };
  requestEvaluation(sleepThen);
}

// A request while an evaluation runs becomes one re-check right after it.
void ConnectionWatchdog::requestEvaluation(std::function<void()> then) {
  if (checking_) {
    recheckPending_ = true;
    // The loop arms its next timer at once instead of waiting for the re-check; dropping `then`
    // here would end the probing loop.
    if (then) then();
    return;
  }
  checking_ = true;
  recheckPending_ = false;
  evaluateChain([this, then = std::move(then)] {
    checking_ = false;
    if (then) then();
  });
}

void ConnectionWatchdog::evaluateChain(std::function<void()> then) {
  evaluate([this, then = std::move(then)] {
    // Decided only once an evaluation has finished, so several link changes during one probe cost
    // one extra pass. `then` is handed on and runs after the last pass.
    if (recheckPending_ && running_) {
      recheckPending_ = false;
      evaluateChain(then);
    } else {
      then();
    }
  });
}

void ConnectionWatchdog::evaluate(std::function<void()> then) {
  const bool online = monitor_.isOnline();
  if (!latencyMonitoringEnabled()) {
    // This branch and the offline one finish before returning; only the probe below answers later.
    apply(evaluator_.recordLink(online));
    then();
    return;
  }
  if (!online) {
    apply(evaluator_.record(false, std::nullopt));
    then();
    return;
  }
  QPointer<ConnectionWatchdog> self(this);
  const auto generation = generation_;
  dependencies_.probe([self, generation, then = std::move(then)](std::optional<LatencyMath::Summary> result) {
    // A probe started before a stop or restart belongs to the old run: dropped with its chain.
    if (!self || generation != self->generation_) return;
    // Recorded as online even if the link dropped during the probe: that change has set
    // recheckPending_, so evaluateChain() reads the link again right away.
    self->apply(self->evaluator_.record(true, result));
    then();
  });
}

void ConnectionWatchdog::apply(std::optional<ConnectionState> change) {
  if (!change) return;
  // Copied before the assignment, since state() returns a reference into state_ and would
  // otherwise show the new value.
  const ConnectionState previous = state();
  state_ = *change;
  log().info("Connection state changed");
  if (const auto text = notice(*change, previous)) {
    dependencies_.notifier->deliver(kNotificationId, text->title, text->body, [](Notifier::Outcome outcome) {
      if (outcome == Notifier::Outcome::Unavailable)
        log().error("Notification failed: no notification service answered");
    });
  }
}

}  // namespace vesk
