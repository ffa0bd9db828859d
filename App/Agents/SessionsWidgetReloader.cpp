/*
 * Turns bursts of reload requests into spaced checks, and reloads the widget when the visible
 * sessions differ from those of the last reload. A request is counted and starts a timer; the
 * timer's flush loads and filters the records on a worker, and compare decides on the main thread.
 * At most one timer or load is under way, and requests that arrive during a load lead to another
 * check after it.
 */
#include "App/Agents/SessionsWidgetReloader.h"

#include <algorithm>

#include "App/Agents/DebouncedDelay.h"
#include "Core/Sessions/CodexMainChats.h"
#include "Core/Sessions/SessionStore.h"

namespace vesk {


SessionsWidgetReloader::Dependencies SessionsWidgetReloader::Dependencies::forThisMachine(
    std::function<void()> reload, Scheduler& scheduler, std::shared_ptr<SessionRecordsShare> records) {
  Dependencies deps;
  deps.load = defaultLoad;
  if (records) deps.load = [records] { return mainSessions(records->sessions()); };
  deps.reload = std::move(reload);
  deps.scheduler = &scheduler;
  return deps;
}

// deps_ is declared before scheduler_, so the reference is taken from the stored copy; the
// scheduler must not be null and must outlive this object.
SessionsWidgetReloader::SessionsWidgetReloader(Dependencies dependencies)
    : deps_(std::move(dependencies)), scheduler_(*deps_.scheduler) {}

void SessionsWidgetReloader::requestReload() {
  ++signals_;
  if (pending_) return;  // the scheduled check will see this request's effect
  if (loading_) return;  // spaced from that check's outcome once it is known
  schedule();
}

void SessionsWidgetReloader::schedule() {
  // With the default 10 seconds, a reload 4 seconds ago gives a delay of 6 seconds; one 12 seconds
  // ago gives the 250 ms minimum.
  Duration delay = debouncedDelay(lastReloadAt_, scheduler_.clock().continuous(), deps_.minimumInterval,
                                  deps_.coalescingDelay);
  // The timer belongs to this object, so a check never outlives the reloader.
  pending_ = scheduler_.schedule(delay, Duration::zero(), [this] { flush(); });
}

void SessionsWidgetReloader::cancel() {
  pending_.reset();
  work_.cancelAll();
  loading_ = false;
  signals_ = 0;
}

void SessionsWidgetReloader::flush() {
  auto timer = std::move(pending_);  // released once this callback returns
  long taken = signals_;
  // Zeroed before the load starts, so a count above zero at its end means requests came in
  // meanwhile, whose changes the load may have missed.
  signals_ = 0;
  const Dates::Date now = scheduler_.clock().now();
  loading_ = true;
  // The records are files: read them off the main thread.
  work_.run(nullptr, [load = deps_.load, now](std::stop_token) { return visibleSessions(load(), now); },
            [this, taken](std::vector<AgentSession> visible) {
              loading_ = false;
              compare(taken, std::move(visible));
              if (signals_ > 0) schedule();
            });
}

void SessionsWidgetReloader::compare(long taken, std::vector<AgentSession> visible) {
  // An unchanged result leaves lastReloadAt_ alone, so it does not delay the next check. The first
  // check has nothing to compare with and reloads even for an empty list.
  if (lastContent_ && *lastContent_ == visible) return;
  lastReloadAt_ = scheduler_.clock().continuous();
  log_.info("Reloading sessions widget: " + std::to_string(taken) + " signals, " + std::to_string(visible.size()) +
            " visible sessions");
  lastContent_ = std::move(visible);
  deps_.reload();
}

std::vector<AgentSession> SessionsWidgetReloader::visibleSessions(std::vector<AgentSession> sessions,
                                                                  Dates::Date now) {
  std::erase_if(sessions, [&](const AgentSession& session) { return !SessionStore::isRecent(session, now); });
  // Each file name is made once, not at every comparison: there may be tens of thousands.
  std::vector<std::pair<std::string, std::size_t>> order;
  order.reserve(sessions.size());
  for (std::size_t i = 0; i < sessions.size(); ++i) order.emplace_back(sessions[i].id(), i);
  // Sorting makes the comparison independent of load order. Names "b", "a" give the pairs (a,1),
  // (b,0), so session 1 is moved out first.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<AgentSession> sorted;
  sorted.reserve(sessions.size());
  for (const auto& entry : order) sorted.push_back(std::move(sessions[entry.second]));
  return sorted;
}

std::vector<AgentSession> SessionsWidgetReloader::defaultLoad() { return mainSessions(SessionStore::loadAll()); }

std::vector<AgentSession> SessionsWidgetReloader::mainSessions(std::vector<AgentSession> sessions) {
  return CodexMainChatsStore::load().filtering(std::move(sessions));
}


}  // namespace vesk
