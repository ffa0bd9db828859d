/*
 * Checks a cache that lets several callers share one read of the session store. A gate stands in
 * for the store: each read takes the next number, waits until the test allows that number, and
 * returns a record named after it, so a name tells which read answered. The tests use this to
 * place a change, a release or a failure at a chosen point of a read. The gate is declared before
 * the share that calls it, so it outlives it.
 */
#include "Core/Sessions/SessionRecordsShare.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vesk;

namespace {

// A store read that the test lets finish: each read returns one record named after its number.
struct GatedRead {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  // The highest read number that may finish. A large value set in advance, such as 10, lets the
  // first ten reads run without stopping.
  int allowed = 0;
  bool fails = false;

  SessionRecordsShare::Read function() {
    return [this] {
      std::unique_lock lock(mutex);
      const int number = ++started;
      changed.notify_all();
      // Waiting gives up the mutex, so waitForStart() and allow() can take it while the read is
      // held here.
      changed.wait(lock, [&] { return allowed >= number; });
      if (fails) throw std::runtime_error("unreadable");
      SessionStore::Record record;
      record.name = "read-" + std::to_string(number);
      return std::vector<SessionStore::Record>{record};
    };
  }
  void waitForStart(int number) {
    std::unique_lock lock(mutex);
    // The time limit turns a read that never starts into a failure instead of a hang. A failed
    // ASSERT in this helper returns from the helper, not from the calling test.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return started >= number; }));
  }
  void allow(int number) {
    std::lock_guard lock(mutex);
    allowed = number;
    changed.notify_all();
  }
};

std::string nameOf(const SessionRecordsShare::Records& records) { return records->at(0).name; }

}  // namespace

// Callers that ask while a read runs, and callers that come after it with no change in between,
// get that read's records; the store is read once.
TEST(SessionRecordsShare, CallersShareOneRead) {
  GatedRead gate;
  SessionRecordsShare share(gate.function());
  auto first = std::async(std::launch::async, [&] { return share.records(); });
  gate.waitForStart(1);
  std::vector<std::future<SessionRecordsShare::Records>> waiting;
  for (int i = 0; i < 3; ++i) waiting.push_back(std::async(std::launch::async, [&] { return share.records(); }));
  gate.allow(1);
  const auto records = first.get();
  // Records is a shared pointer, so equality means the very same vector and not just equal
  // contents.
  for (auto& caller : waiting) EXPECT_EQ(caller.get(), records);
  EXPECT_EQ(share.records(), records);
  EXPECT_EQ(share.readCount(), 1u);
  EXPECT_EQ(gate.started, 1);
}

// After a change, a caller never gets records of a read that began before it.
TEST(SessionRecordsShare, AChangeMakesTheNextCallerReadAgain) {
  GatedRead gate;
  SessionRecordsShare share(gate.function());
  auto before = std::async(std::launch::async, [&] { return share.records(); });
  gate.waitForStart(1);
  // The order matters: read 1 has begun but is still held, so the change falls in the middle of
  // it. The caller started next must not be given its result.
  share.storeChanged();
  auto after = std::async(std::launch::async, [&] { return share.records(); });
  gate.allow(1);
  EXPECT_EQ(nameOf(before.get()), "read-1") << "asked before the change";
  gate.waitForStart(2);
  gate.allow(2);
  EXPECT_EQ(nameOf(after.get()), "read-2");
  EXPECT_EQ(nameOf(share.records()), "read-2");
  share.storeChanged();
  // Allowed before asking, because records() waits for the read and this thread is the one that
  // would have to open the gate.
  gate.allow(3);
  EXPECT_EQ(nameOf(share.records()), "read-3") << "a finished read does not answer after a change";
}

TEST(SessionRecordsShare, ReleaseLetsOnlyItsOwnReadGo) {
  GatedRead gate;
  gate.allow(10);
  std::vector<std::uint64_t> reads;
  SessionRecordsShare share(gate.function(), [&](std::uint64_t read) { reads.push_back(read); });
  // A weak pointer does not keep the records alive, so once the statement ends it shows whether
  // the share still holds them.
  const std::weak_ptr<const std::vector<SessionStore::Record>> first = share.records();
  ASSERT_EQ(reads, std::vector<std::uint64_t>{1});
  EXPECT_FALSE(first.expired()) << "kept for later callers";
  share.release(1);
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(nameOf(share.records()), "read-2");
  share.release(1);
  EXPECT_EQ(nameOf(share.records()), "read-2") << "an older read's release keeps the newer records";
  EXPECT_EQ(reads, (std::vector<std::uint64_t>{1, 2}));
}

TEST(SessionRecordsShare, AFailedReadIsNotKept) {
  GatedRead gate;
  gate.fails = true;
  gate.allow(10);
  SessionRecordsShare share(gate.function());
  EXPECT_THROW(share.records(), std::runtime_error);
  gate.fails = false;
  // The failed read used up number 1, so the retry is read 2; the error was not handed to the
  // second caller.
  EXPECT_EQ(nameOf(share.records()), "read-2");
}

// The sessions of one agent or of both, from the shared records.
TEST(SessionRecordsShare, SessionsOfOneAgent) {
  SessionRecordsShare share([] {
    std::vector<SessionStore::Record> records(3);
    records[0].session.provider = Provider::claude;
    records[1].session.provider = Provider::codex;
    records[2].session.provider = Provider::codex;
    for (int i = 0; i < 3; ++i) records[i].session.sessionID = "s" + std::to_string(i);
    return records;
  });
  EXPECT_EQ(share.sessions().size(), 3u);
  const auto codex = share.sessions(Provider::codex);
  ASSERT_EQ(codex.size(), 2u);
  EXPECT_EQ(codex[0].sessionID, "s1");
  // Both sessions() calls were served by one read, since the choice of agent is made on the shared
  // records.
  EXPECT_EQ(share.readCount(), 1u);
}
