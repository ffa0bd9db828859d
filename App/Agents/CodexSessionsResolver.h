#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "App/Agents/CodexThreadReader.h"
#include "Core/Sessions/CodexMainChats.h"
#include "Core/Sessions/SessionRecordsShare.h"
#include "Platform/Log.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Scheduler.h"

namespace vesk {

// Keeps CodexMainChats.json current: asks the Codex app-server (`thread/read`) about every recent
// Codex session, stores which are main chats and runs `changed` when that set changed. Requests
// are debounced, runs never overlap, a session settled at its current update time is not asked
// again unless a run is forced, and a still-hidden session in its first minute is asked again
// every 10 seconds. Main thread only; the session records and the stored set are read on a
// worker of its own.
class CodexSessionsResolver {
 public:
  using Duration = std::chrono::nanoseconds;

  static constexpr Duration kLeastDelay = std::chrono::milliseconds(250);
  static constexpr Duration kSpacing = std::chrono::seconds(10);
  static constexpr std::size_t kBatchSize = 64;
  static constexpr double kRecheckWindowSeconds = 60;

  struct Dependencies {
    std::shared_ptr<CodexThreadReader> reader;
    Scheduler* scheduler = nullptr;  // its clock gives now
    std::function<std::vector<AgentSession>()> loadSessions;  // called on a worker thread
    std::function<CodexMainChats()> loadChats;
    std::function<void(const CodexMainChats&)> saveChats;

    // The app-server (25 seconds per batch), the store's Codex sessions (taken from `records` when
    // given) and main chats, `scheduler`.
    static Dependencies forThisMachine(Scheduler& scheduler, std::shared_ptr<SessionRecordsShare> records = nullptr);
  };

  CodexSessionsResolver(std::function<void()> changed, Dependencies dependencies);
  ~CodexSessionsResolver();
  CodexSessionsResolver(const CodexSessionsResolver&) = delete;
  CodexSessionsResolver& operator=(const CodexSessionsResolver&) = delete;

  // Schedules a refresh unless one is scheduled or running; `force` makes it ask about every
  // candidate instead of only the unsettled ones.
  void requestRefresh(bool force);
  // Stops a scheduled or running refresh and forgets pending requests; what was settled stays.
  void cancel();

  bool isPending() const { return pending_.has_value(); }
  // Whether records are being read for a run or its follow-up.
  bool isLoading() const { return loads_ > 0; }

  // The `thread/read` params of one session: {"threadId":…,"includeTurns":false}.
  static nlohmann::json threadReadParams(const std::string& sessionID);

 private:
  struct Run;
  struct Loaded {
    std::vector<AgentSession> sessions;
    CodexMainChats chats;
  };
  struct Pending {
    std::unique_ptr<Scheduler::Timer> timer;
    std::stop_source stop;
  };

  void refresh(long generation);
  void startRun(long generation, bool force, Loaded loaded);
  // Reads the records and the stored set on the worker, then hands them to `use` on the main
  // thread unless the resolver was cancelled meanwhile.
  void load(long generation, std::function<void(Loaded)> use);
  void askNextBatch(std::shared_ptr<Run> run);
  void batchAnswered(std::shared_ptr<Run> run, CodexThreadReader::Outcome outcome);
  void complete(const Run& run);
  void finish(long generation);
  void followUp();
  void recheckNewThreads(const Loaded& loaded);

  std::function<void()> changed_;
  Dependencies env_;
  Scheduler& scheduler_;
  Log log_{"session-metadata"};
  std::optional<Pending> pending_;
  std::optional<Clock::Instant> lastAttempt_;
  std::map<std::string, Dates::Date> checked_;
  bool needsRefresh_ = false;
  bool forceRefresh_ = false;
  long generation_ = 0;
  int loads_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // lets late replies see we are gone
  BackgroundWork work_{"app.halvendrik.Vesk.codex-sessions"};  // destroyed (joined) first
};

}  // namespace vesk
