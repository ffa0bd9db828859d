/*
 * Tests when CodexSessionsResolver asks about Codex sessions, which ones it asks about, and when
 * it saves the answers as the set of main chats. A request schedules a run on the manual clock;
 * the run loads the session records in the background, sends them to the reader in batches and
 * saves once the last batch is answered. The fake reader leaves each batch open until a test
 * answers or fails it. The fixture's advance() and answer() also wait for loading to end, because
 * it runs on another thread and its result comes back through the Qt event loop.
 */
#include "App/Agents/CodexSessionsResolver.h"

#include <gtest/gtest.h>

#include "Core/Sessions/SessionStore.h"
#include <atomic>
#include <thread>

#include "PlatformUI/Scheduler.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// Records each batch and never replies by itself. Calls are only appended, so an index still names
// the same batch after it was answered.
class FakeReader final : public CodexThreadReader {
 public:
  // Keeps the stop token, so a test can see a cancel, and the callback, so it can reply at any
  // later time, even after that cancel.
  struct Call {
    std::vector<std::string> ids;
    std::stop_token stop;
    std::function<void(Outcome)> done;
  };
  std::vector<Call> calls;
  std::set<std::string> mainChats;  // ids the fake app-server calls main chats

  void readThreads(std::vector<nlohmann::json> params, std::stop_token stop, std::function<void(Outcome)> done) override {
    Call call{{}, stop, std::move(done)};
    for (const auto& p : params) {
      // A request holds exactly two members, the thread id and includeTurns set to false.
      EXPECT_EQ(p.size(), 2u);
      EXPECT_EQ(p.at("includeTurns"), false);
      call.ids.push_back(p.at("threadId").get<std::string>());
    }
    calls.push_back(std::move(call));
  }
  // Both kinds of reply differ only in source, \"cli\" for a main chat and \"exec\" for any other
  // thread.
  static std::string reply(const std::string& id, bool mainChat) {
    return nlohmann::json{{"id", 2},
                          {"result",
                           {{"thread",
                             {{"id", id}, {"ephemeral", false}, {"source", mainChat ? "cli" : "exec"}}}}}}
        .dump();
  }
  // Answers the oldest open call the way a server that knows every thread would.
  void answer(size_t index) {
    Outcome outcome;
    // Replies follow the order of the ids in the batch at the given index; at() throws if no such
    // batch was sent.
    for (const auto& id : calls.at(index).ids) outcome.replies.push_back(reply(id, mainChats.contains(id)));
    calls.at(index).done(outcome);
  }
  void fail(size_t index) { calls.at(index).done(Outcome{{}, "codex app-server timed out"}); }
};

struct ResolverTest : ::testing::Test {
  QApplication& app = test::qtApp();  // the records come back through its event loop
  test::TempHome home;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(std::chrono::system_clock::now());
  ManualScheduler scheduler{clock};
  std::shared_ptr<FakeReader> reader = std::make_shared<FakeReader>();
  int changes = 0;
  int saves = 0;
  // Declared last, so it is destroyed first, while the scheduler, the reader and the counters used
  // by its callbacks still exist.
  std::optional<CodexSessionsResolver> resolver;

  void SetUp() override { make(); }
  // Replaces the resolver, destroying the old one before a new one is set up on the same scheduler
  // and reader. An empty save writes to the real store in the temporary home, and an empty
  // loadSessions keeps the default loader.
  void make(std::function<void(const CodexMainChats&)> save = {},
            std::function<std::vector<AgentSession>()> loadSessions = {}) {
    resolver.reset();
    auto env = CodexSessionsResolver::Dependencies::forThisMachine(scheduler);
    if (loadSessions) env.loadSessions = std::move(loadSessions);
    env.reader = reader;
    env.saveChats = [this, save](const CodexMainChats& chats) {
      // Counted before the write, so a save that throws counts as well.
      ++saves;
      if (save) save(chats);
      else CodexMainChatsStore::save(chats);
    };
    resolver.emplace([this] { ++changes; }, env);
  }
  void addSession(const std::string& id, AgentSession::State state = AgentSession::State::running,
                  std::chrono::seconds age = 0s) {
    AgentSession s;
    s.provider = Provider::codex;
    s.sessionID = id;
    s.project = "p";
    s.state = state;
    // Age is taken from the manual clock, the same one the scheduler runs on, so advancing virtual
    // time makes these sessions older.
    s.updatedAt = clock->now() - age;
    s.turnStartedAt = s.updatedAt;
    SessionStore::apply(SessionTransition::upsert(s), Provider::codex, id);
  }
  // Waits for the records that a run or its follow-up reads in the background.
  void settle() const {
    ASSERT_TRUE(test::waitUntil([&] { return !resolver->isLoading(); }));
  }
  // Virtual time, then any reading it started.
  void advance(std::chrono::nanoseconds by) {
    scheduler.advance(by);
    settle();
  }
  void answer(size_t index) {
    reader->answer(index);
    settle();
  }
  std::chrono::nanoseconds lastDelay() const { return scheduler.requests().back().delay; }
  std::set<std::string> stored() const { return CodexMainChatsStore::load().threadIDs; }
};

}  // namespace

TEST_F(ResolverTest, DelaysFollowTheLastAttempt) {
  addSession("a");
  reader->mainChats = {"a"};  // settled at once, so no follow-up run is scheduled
  resolver->requestRefresh(false);
  EXPECT_EQ(lastDelay(), 250ms);
  advance(250ms);
  ASSERT_EQ(reader->calls.size(), 1u);
  answer(0);
  advance(3s);  // 3 s after the attempt started
  resolver->requestRefresh(false);
  // Attempts are kept 10 s apart, counted from the start of the last one: 10 s - 3 s = 7 s.
  EXPECT_EQ(lastDelay(), 7s);
  // Withdraws the waiting run, so the next 27 s pass without one.
  resolver->cancel();
  advance(27s);
  resolver->requestRefresh(false);
  // 3 s + 27 s = 30 s after the attempt, the 10 s gap is over and the short delay applies again.
  EXPECT_EQ(lastDelay(), 250ms);
}

TEST_F(ResolverTest, RequestsMergeAndAForcedOneAsksEverything) {
  addSession("a");
  addSession("b");
  reader->mainChats = {"a", "b"};
  resolver->requestRefresh(false);
  advance(1s);
  answer(0);
  EXPECT_EQ(stored(), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(changes, 1);

  advance(30s);
  // Ten requests become one run. Only the fifth is forced, and the unforced ones after it must not
  // undo that.
  for (int i = 0; i < 10; ++i) resolver->requestRefresh(i == 4);
  advance(1s);
  ASSERT_EQ(reader->calls.size(), 2u);
  EXPECT_EQ(reader->calls[1].ids.size(), 2u);  // settled ones too, because one request was forced
  answer(1);
  EXPECT_EQ(changes, 1);  // same set: nothing written, no callback
  EXPECT_EQ(saves, 1);

  advance(30s);
  resolver->requestRefresh(false);
  advance(1s);
  EXPECT_EQ(reader->calls.size(), 2u);  // all settled at their update times: nothing to ask
}

TEST_F(ResolverTest, RequestsDuringARunLeadToOneMoreRunTenSecondsAfterTheAttempt) {
  addSession("a");
  resolver->requestRefresh(false);
  advance(250ms);
  ASSERT_EQ(reader->calls.size(), 1u);
  // The run started at the end of the 250 ms just advanced, so this is the time of the attempt.
  auto attempt = scheduler.clock().continuous();
  for (int i = 0; i < 5; ++i) resolver->requestRefresh(false);
  // Requests made while a batch is open are remembered, not scheduled.
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  advance(2s);
  answer(0);
  ASSERT_EQ(scheduler.pendingCount(), 1u);
  // The answer came 2 s into the run, so the next one is due in 8 s: 2 s + 8 s = 10 s after the
  // attempt, not after the answer.
  EXPECT_EQ(scheduler.clock().continuous() + *scheduler.nextDelay() - attempt, 10s);
}

TEST_F(ResolverTest, AsksInBatchesOf64) {
  std::vector<std::string> ids;
  for (int i = 0; i < 130; ++i) {
    char id[16];
    // Zero padding makes the order of creation the sorted order too, so ids can be compared with a
    // sorted list as it is.
    std::snprintf(id, sizeof id, "s%03d", i);
    ids.push_back(id);
    addSession(id);
  }
  resolver->requestRefresh(true);
  advance(250ms);
  for (size_t call = 0; call < 3; ++call) {
    // The next batch goes out only after the one before is answered; 130 sessions give 64 + 64 +
    // 2.
    ASSERT_EQ(reader->calls.size(), call + 1);
    answer(call);
  }
  ASSERT_EQ(reader->calls.size(), 3u);
  EXPECT_EQ(reader->calls[0].ids.size(), 64u);
  EXPECT_EQ(reader->calls[1].ids.size(), 64u);
  EXPECT_EQ(reader->calls[2].ids.size(), 2u);
  std::vector<std::string> asked;
  for (const auto& call : reader->calls) asked.insert(asked.end(), call.ids.begin(), call.ids.end());
  std::vector<std::string> expected = ids;
  std::vector<std::string> sortedAsked = asked;
  std::sort(sortedAsked.begin(), sortedAsked.end());
  // Sorted, the two lists match only if each session was asked about exactly once.
  EXPECT_EQ(sortedAsked, expected);
  // In the order the store listed them.
  std::vector<std::string> listed;
  for (const auto& s : SessionStore::loadAll(Provider::codex)) listed.push_back(s.sessionID);
  EXPECT_EQ(asked, listed);
}

TEST_F(ResolverTest, OldSessionsAreNoCandidatesAndLeaveTheSet) {
  addSession("fresh");
  // Being marked as running does not keep a session a candidate: 3 h and 1 s without an update is
  // already too old.
  addSession("stale-running", AgentSession::State::running, 3h + 1s);
  addSession("stale-done", AgentSession::State::done, 25h);
  CodexMainChatsStore::save(CodexMainChats{{"stale-running", "stale-done", "fresh"}});
  reader->mainChats = {"fresh"};
  resolver->requestRefresh(true);
  advance(250ms);
  ASSERT_EQ(reader->calls.size(), 1u);
  EXPECT_EQ(reader->calls[0].ids, std::vector<std::string>{"fresh"});
  answer(0);
  // The saved set is built from the candidates of this run, so the two old ids drop out without
  // being asked about.
  EXPECT_EQ(stored(), std::set<std::string>{"fresh"});
  EXPECT_EQ(changes, 1);
}

TEST_F(ResolverTest, ARunWithNothingToAskTouchesNothing) {
  addSession("old", AgentSession::State::done, 25h);
  CodexMainChatsStore::save(CodexMainChats{{"old"}});
  // Even a forced run stops here, before the reader and the save, since its only session is too
  // old to ask about. Pruning happens only as part of a run that asks something.
  resolver->requestRefresh(true);
  advance(250ms);
  EXPECT_TRUE(reader->calls.empty());
  EXPECT_EQ(stored(), std::set<std::string>{"old"});  // not pruned
  EXPECT_EQ(saves, 0);
  advance(1s);
  resolver->requestRefresh(false);
  // Had the empty run counted as an attempt 1 s ago, the delay would be 9 s.
  EXPECT_EQ(lastDelay(), 250ms);  // no attempt was recorded
}

TEST_F(ResolverTest, CancelDuringABatchDiscardsItsReplies) {
  addSession("a");
  reader->mainChats = {"a"};
  resolver->requestRefresh(false);
  advance(250ms);
  ASSERT_EQ(reader->calls.size(), 1u);
  resolver->cancel();
  EXPECT_TRUE(reader->calls[0].stop.stop_requested());
  EXPECT_FALSE(resolver->isPending());
  // The reply arrives after the cancel and must be ignored, though its callback can still be
  // called.
  answer(0);
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(resolver->isPending());
  resolver->requestRefresh(false);
  // Covers the full gap between attempts, so the new run has started whether or not the cancelled
  // attempt still counts.
  advance(10s);
  ASSERT_EQ(reader->calls.size(), 2u);
  answer(1);
  EXPECT_EQ(stored(), std::set<std::string>{"a"});
}

TEST_F(ResolverTest, AFailedBatchSavesNothingOfTheEarlierOnes) {
  // 150 sessions make batches of 64, 64 and 22.
  for (int i = 0; i < 150; ++i) addSession("s" + std::to_string(i));
  for (int i = 0; i < 150; ++i) reader->mainChats.insert("s" + std::to_string(i));
  testing::internal::CaptureStderr();
  resolver->requestRefresh(false);
  advance(250ms);
  answer(0);
  // The second batch fails, so the third is never sent and the 64 good answers of the first are
  // thrown away with the run.
  reader->fail(1);
  settle();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(reader->calls.size(), 2u);
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(changes, 0);
  EXPECT_NE(log.find("Could not refresh main chat metadata"), std::string::npos) << log;
  EXPECT_EQ(log.find("timed out"), std::string::npos);  // no further detail
}

TEST_F(ResolverTest, AFailedWriteLeavesTheSessionsUnsettled) {
  make([](const CodexMainChats&) { throw std::system_error(EACCES, std::generic_category(), "write"); });
  addSession("a");
  reader->mainChats = {"a"};
  resolver->requestRefresh(false);
  advance(250ms);
  answer(0);
  EXPECT_EQ(changes, 0);
  advance(1min);
  resolver->requestRefresh(false);
  advance(250ms);
  // An unforced run asks only about unsettled sessions, so a second call shows that the failed
  // write did not settle this one.
  EXPECT_EQ(reader->calls.size(), 2u);  // asked again
}

TEST_F(ResolverTest, ANewThreadIsAskedAgainDuringItsFirstMinute) {
  addSession("019b0000-0000-7000-8000-000000000002");
  resolver->requestRefresh(false);
  // Answers with an error object instead of a result. The outcome itself carries no failure, so
  // the batch counts as answered and the run goes on.
  auto notLoaded = [&](size_t index) {
    const auto& id = reader->calls.at(index).ids.at(0);
    reader->calls.at(index).done(CodexThreadReader::Outcome{
        {nlohmann::json{{"id", 2}, {"error", {{"code", -32600}, {"message", "thread not loaded: " + id}}}}.dump()},
        std::nullopt});
    settle();
  };
  advance(250ms);
  notLoaded(0);
  // No new request was made; the resolver scheduled this follow-up itself.
  EXPECT_EQ(lastDelay(), 10s);
  advance(10s);
  ASSERT_EQ(reader->calls.size(), 2u);
  notLoaded(1);
  advance(10s);
  ASSERT_EQ(reader->calls.size(), 3u);
  reader->mainChats = {"019b0000-0000-7000-8000-000000000002"};
  answer(2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(scheduler.pendingCount(), 0u);  // found: no more asking
}


TEST_F(ResolverTest, ReadsTheRecordsOffTheMainThreadAndDropsThemAfterACancel) {
  // Atomic because the loader below runs on another thread than the check at the end.
  std::atomic<int> mainThreadReads = 0;
  const auto mainThread = std::this_thread::get_id();
  make({}, [&] {
    if (std::this_thread::get_id() == mainThread) ++mainThreadReads;
    return SessionStore::loadAll(Provider::codex);
  });
  addSession("a");
  resolver->requestRefresh(false);
  // Calls the scheduler directly, since the fixture's advance() would wait for the loading to end
  // and there would be nothing left to cancel.
  scheduler.advance(250ms);  // the run starts reading
  EXPECT_TRUE(resolver->isLoading());
  resolver->cancel();
  // The read is not broken off by the cancel; this waits until it has ended and its records were
  // dropped.
  settle();
  EXPECT_TRUE(reader->calls.empty());  // cancelled before the records came back

  resolver->requestRefresh(false);
  advance(10s);
  ASSERT_EQ(reader->calls.size(), 1u);
  EXPECT_EQ(reader->calls[0].ids, std::vector<std::string>{"a"});
  EXPECT_EQ(mainThreadReads, 0);
}
