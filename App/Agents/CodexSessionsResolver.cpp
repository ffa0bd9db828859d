/*
 * Keeps the stored list of Codex main chats in step with the recorded sessions by asking a thread
 * reader about them. A request sets a timer; when it fires, sessions and stored chats are loaded
 * in the background, the unsettled ones are asked about in batches, and the combined result is
 * saved once at the end. A follow-up load then decides whether another round is due. One pending
 * entry admits a single run at a time, and a generation number, raised by each cancel, makes late
 * results of older runs count for nothing.
 */
#include "App/Agents/CodexSessionsResolver.h"

#include <nlohmann/json.hpp>

#include "App/Agents/DebouncedDelay.h"
#include "Core/Sessions/SessionStore.h"

namespace vesk {

// The state of one refresh, shared by the callbacks of its batches. The loaded chats stay as they
// were read, while the working copy collects the answers; comparing the two at the end tells
// whether anything must be saved.
struct CodexSessionsResolver::Run {
  long generation = 0;
  std::stop_token stop;
  std::vector<AgentSession> candidates;
  std::vector<AgentSession> toAsk;
  CodexMainChats loaded;
  CodexMainChats working;
  // Session ids that the answers settled; only these are marked as checked afterwards.
  std::set<std::string> handled;
  std::size_t next = 0;  // first session of the batch being asked
  std::vector<std::string> batchIDs;
};

namespace {
constexpr const char* kRefreshFailed = "Could not refresh main chat metadata";

// Negative when the session's time lies ahead of the clock: an update 5 seconds in the future
// gives -5, which still counts as new below.
double ageSeconds(const AgentSession& session, Dates::Date now) {
  return std::chrono::duration<double>(now - session.updatedAt).count();
}
}  // namespace

CodexSessionsResolver::Dependencies CodexSessionsResolver::Dependencies::forThisMachine(
    Scheduler& scheduler, std::shared_ptr<SessionRecordsShare> records) {
  std::function<std::vector<AgentSession>()> loadSessions = [] { return SessionStore::loadAll(Provider::codex); };
  // With a share, the sessions come from its records; otherwise the store is read directly.
  if (records) loadSessions = [records] { return records->sessions(Provider::codex); };
  return {CodexThreadReader::appServer(std::chrono::seconds(25)), &scheduler, std::move(loadSessions),
          CodexMainChatsStore::load, CodexMainChatsStore::save};
}

CodexSessionsResolver::CodexSessionsResolver(std::function<void()> changed, Dependencies dependencies)
    : changed_(std::move(changed)), env_(std::move(dependencies)), scheduler_(*env_.scheduler) {}

CodexSessionsResolver::~CodexSessionsResolver() {
  if (pending_) pending_->stop.request_stop();
}

nlohmann::json CodexSessionsResolver::threadReadParams(const std::string& sessionID) {
  return nlohmann::json{{"threadId", sessionID}, {"includeTurns", false}};
}

// A call during a run only leaves its flags behind. The follow-up after that run sees them and
// schedules another round, and the force flag survives until then because it is only ever or-ed
// here.
void CodexSessionsResolver::requestRefresh(bool force) {
  needsRefresh_ = true;
  forceRefresh_ = forceRefresh_ || force;
  if (pending_) return;  // the scheduled or running refresh takes care of it
  long generation = generation_;
  Duration delay = debouncedDelay(lastAttempt_, scheduler_.clock().continuous(), kSpacing, kLeastDelay);
  pending_.emplace();
  pending_->timer = scheduler_.schedule(delay, Duration::zero(), [this, generation] { refresh(generation); });
}

// Raising the generation comes with dropping the pending entry, so a load or batch still under way
// finds a different number and leaves the next run's state alone.
void CodexSessionsResolver::cancel() {
  ++generation_;
  if (pending_) pending_->stop.request_stop();
  pending_.reset();
  needsRefresh_ = false;
  forceRefresh_ = false;
}

void CodexSessionsResolver::refresh(long generation) {
  // The flags are cleared before loading, so a request that arrives while the run is under way is
  // kept for the next one.
  needsRefresh_ = false;
  const bool force = forceRefresh_;
  forceRefresh_ = false;
  load(generation, [this, generation, force](Loaded loaded) { startRun(generation, force, std::move(loaded)); });
}

void CodexSessionsResolver::load(long generation, std::function<void(Loaded)> use) {
  ++loads_;
  work_.run(
      nullptr,
      [loadSessions = env_.loadSessions, loadChats = env_.loadChats](std::stop_token) {
        return Loaded{loadSessions(), loadChats()};
      },
      [this, generation, use = std::move(use)](Loaded loaded) {
        // Counted down before the generation check, so that stale results are counted too.
        --loads_;
        if (generation == generation_) use(std::move(loaded));
      });
}

// Narrows the recent sessions to those worth asking about. A session settled at 10:00 is skipped
// while its update time stays 10:00, and asked about again once that reads 10:05; a forced run
// asks about all recent ones.
void CodexSessionsResolver::startRun(long generation, bool force, Loaded loaded) {
  if (!pending_ || pending_->stop.stop_requested()) return;
  Dates::Date now = scheduler_.clock().now();
  auto run = std::make_shared<Run>();
  run->generation = generation;
  run->stop = pending_->stop.get_token();
  run->candidates.reserve(loaded.sessions.size());
  for (auto& session : loaded.sessions) {
    if (SessionStore::isRecent(session, now)) run->candidates.push_back(std::move(session));
  }
  run->toAsk.reserve(run->candidates.size());
  for (const auto& session : run->candidates) {
    auto settled = checked_.find(session.sessionID);
    if (force || settled == checked_.end() || settled->second != session.updatedAt) run->toAsk.push_back(session);
  }
  // Returns before the attempt time is set, so a run that asks nothing does not delay the next
  // one.
  if (run->toAsk.empty()) return finish(generation);

  lastAttempt_ = scheduler_.clock().continuous();
  log_.info("Checking metadata for " + std::to_string(run->toAsk.size()) + " session candidates");
  run->loaded = std::move(loaded.chats);
  run->working = run->loaded;
  askNextBatch(std::move(run));
}

void CodexSessionsResolver::askNextBatch(std::shared_ptr<Run> run) {
  // The last batch may be short: if the batch size were 20, 45 sessions would go out as 0 to 19,
  // 20 to 39 and 40 to 44.
  std::size_t end = std::min(run->next + kBatchSize, run->toAsk.size());
  std::vector<nlohmann::json> params;
  run->batchIDs.clear();
  try {
    for (std::size_t i = run->next; i < end; ++i) {
      params.push_back(threadReadParams(run->toAsk[i].sessionID));
      (void)params.back().dump();  // an id that is not UTF-8 cannot be sent
      run->batchIDs.push_back(run->toAsk[i].sessionID);
    }
  } catch (const nlohmann::json::exception&) {
    log_.error(kRefreshFailed);
    return finish(run->generation);
  }
  // The reader can be shared and may answer after the resolver is gone; the weak pointer then
  // fails to lock and the answer is dropped.
  std::weak_ptr<int> alive = alive_;
  env_.reader->readThreads(std::move(params), run->stop, [this, alive, run](CodexThreadReader::Outcome outcome) {
    if (alive.lock()) batchAnswered(run, std::move(outcome));
  });
}

// Merges one batch into the working copy, then asks the next or completes the run. Nothing is
// saved or marked before the last batch, so an error halfway discards the earlier answers as well.
void CodexSessionsResolver::batchAnswered(std::shared_ptr<Run> run, CodexThreadReader::Outcome outcome) {
  // A cancelled run ends silently and touches nothing; a newer run may own the fields by now.
  if (run->generation != generation_ || run->stop.stop_requested()) return;
  if (outcome.error) {
    log_.error(kRefreshFailed);
    return finish(run->generation);
  }
  auto handled = run->working.apply(outcome.replies, run->batchIDs);
  run->handled.insert(handled.begin(), handled.end());
  run->next += run->batchIDs.size();
  if (run->next < run->toAsk.size()) return askNextBatch(std::move(run));
  complete(*run);
  finish(run->generation);
}

void CodexSessionsResolver::complete(const Run& run) {
  std::set<std::string> candidateIDs;
  for (const auto& session : run.candidates) candidateIDs.insert(session.sessionID);
  CodexMainChats result = run.working;
  // Chats whose session is no longer a recent candidate are dropped, which alone can make the
  // result differ and cause a save.
  std::erase_if(result.threadIDs, [&](const std::string& id) { return !candidateIDs.contains(id); });
  if (result != run.loaded) {
    try {
      env_.saveChats(result);
    } catch (const std::exception&) {
      log_.error(kRefreshFailed);
      return;  // not settled: the next run asks again
    }
    log_.info("Resolved " + std::to_string(result.threadIDs.size()) + " main chats from " +
              std::to_string(run.candidates.size()) + " session candidates");
    changed_();
  }
  // The update time from the start of the run is recorded, so a session that changed meanwhile no
  // longer matches and is asked about again.
  for (const auto& session : run.toAsk) {
    if (run.handled.contains(session.sessionID)) checked_[session.sessionID] = session.updatedAt;
  }
  // Forgets sessions that are no longer candidates, which keeps the map from growing without end.
  std::erase_if(checked_, [&](const auto& entry) { return !candidateIDs.contains(entry.first); });
}

void CodexSessionsResolver::finish(long generation) {
  if (generation != generation_) return;
  bool cancelled = pending_ && pending_->stop.stop_requested();
  // Must be cleared before the follow-up, because a new request returns early while an entry is
  // pending.
  pending_.reset();
  if (!cancelled) followUp();
}

void CodexSessionsResolver::followUp() {
  // Loads afresh, so that sessions recorded during the run are seen too.
  load(generation_, [this](Loaded loaded) { recheckNewThreads(loaded); });
}

void CodexSessionsResolver::recheckNewThreads(const Loaded& loaded) {
  Dates::Date now = scheduler_.clock().now();
  bool recheck = false;
  // A brand-new thread may not be known to the app-server yet: keep asking during its first minute.
  for (const auto& session : loaded.sessions) {
    // Age counts from the last update, so an older session that was just active qualifies as well.
    if (ageSeconds(session, now) >= kRecheckWindowSeconds) continue;
    if (SessionStore::isValidSessionID(session.sessionID) && loaded.chats.threadIDs.contains(session.sessionID)) continue;
    // Without this the next run would skip the session as settled, since its update time has not
    // changed.
    checked_.erase(session.sessionID);
    recheck = true;
  }
  if (needsRefresh_ || recheck) requestRefresh(false);
}

}  // namespace vesk
