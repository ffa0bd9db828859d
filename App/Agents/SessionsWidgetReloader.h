#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Sessions/AgentSession.h"
#include "Core/Sessions/SessionRecordsShare.h"
#include "Platform/Log.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Scheduler.h"

namespace vesk {

// Reloads the sessions widget when, and only when, the sessions it would show have changed.
// Requests come in bursts (vesk-hook signals after every change), so a short delay merges a
// burst into one check and reloads stay at least `minimumInterval` apart. A check loads the
// records in the background and compares them on the main thread. Main thread only.
class SessionsWidgetReloader {
 public:
  using Duration = std::chrono::nanoseconds;
  using Loader = std::function<std::vector<AgentSession>()>;

  struct Dependencies {
    Duration minimumInterval = std::chrono::seconds(10);
    Duration coalescingDelay = std::chrono::milliseconds(250);
    Loader load;                            // the sessions the widget may list
    std::function<void()> reload;           // asks vesk-widgets to reload the sessions widget
    Scheduler* scheduler = nullptr;         // its clock gives now

    // The session store's records (defaultLoad) on `scheduler`, taken from `records` when given.
    static Dependencies forThisMachine(std::function<void()> reload, Scheduler& scheduler,
                                       std::shared_ptr<SessionRecordsShare> records = nullptr);
  };

  explicit SessionsWidgetReloader(Dependencies dependencies);
  SessionsWidgetReloader(const SessionsWidgetReloader&) = delete;
  SessionsWidgetReloader& operator=(const SessionsWidgetReloader&) = delete;

  // Counts a request and schedules a check unless one is already scheduled or loading (that
  // one schedules the next when it ends).
  void requestReload();
  // Drops the scheduled or loading check and the counted requests; keeps what the last reload
  // showed.
  void cancel();

  bool isScheduled() const { return pending_ != nullptr; }
  bool isLoading() const { return loading_; }
  long requestCount() const { return signals_; }  // not "signals": a Qt keyword

  // The sessions the widget shows at `now` (recent ones), sorted by file name.
  static std::vector<AgentSession> visibleSessions(std::vector<AgentSession> sessions, Dates::Date now);
  // Both agents' sessions without the Codex threads that are not main chats.
  static std::vector<AgentSession> defaultLoad();
  static std::vector<AgentSession> mainSessions(std::vector<AgentSession> sessions);

 private:
  void schedule();
  void flush();
  void compare(long taken, std::vector<AgentSession> visible);

  Dependencies deps_;
  Scheduler& scheduler_;
  Log log_{"sessions-refresh"};
  std::unique_ptr<Scheduler::Timer> pending_;
  std::optional<Clock::Instant> lastReloadAt_;
  std::optional<std::vector<AgentSession>> lastContent_;
  long signals_ = 0;
  bool loading_ = false;
  BackgroundWork work_{"app.halvendrik.Vesk.sessions-widget"};  // destroyed (joined) first
};

}  // namespace vesk
