/*
 * Shares one read of the records among threads, using a generation number to tell whether a result
 * is recent enough for a caller. storeChanged raises the number, and a read carries the one
 * current when it began. The mutex guards the shared state but is let go during the read itself.
 */
#include "Core/Sessions/SessionRecordsShare.h"

#include <utility>

namespace vesk {

SessionRecordsShare::SessionRecordsShare(Read read, AfterRead afterRead)
    : read_(std::move(read)), afterRead_(std::move(afterRead)) {}

SessionRecordsShare::Records SessionRecordsShare::records() {
  std::unique_lock lock(mutex_);
  const std::uint64_t asked = generation_;
  for (;;) {
    if (kept_ && keptGeneration_ >= asked) return kept_;
    if (!reading_) break;
    // A read that began before the last change cannot answer; one read at a time all the same.
    finished_.wait(lock);
  }
  reading_ = true;
  readingGeneration_ = generation_;
  lock.unlock();
  Records fresh;
  try {
    fresh = std::make_shared<const std::vector<SessionStore::Record>>(read_());
  } catch (...) {
    lock.lock();
    reading_ = false;
    // Waiters must wake on failure too; one of them can then start a read of its own.
    finished_.notify_all();
    throw;
  }
  lock.lock();
  reading_ = false;
  // If storeChanged raised the generation from 3 to 4 during the read, this result is tagged 3: it
  // serves those who asked at 3, and later callers read again.
  kept_ = fresh;
  keptGeneration_ = readingGeneration_;
  const std::uint64_t number = ++reads_;
  finished_.notify_all();
  lock.unlock();
  // Called unlocked, so the callback may call release, which takes the same mutex.
  if (afterRead_) afterRead_(number);
  return fresh;
}

std::vector<AgentSession> SessionRecordsShare::sessions(std::optional<Provider> provider) {
  const Records all = records();
  std::vector<AgentSession> chosen;
  chosen.reserve(all->size());
  for (const auto& record : *all) {
    if (!provider || record.session.provider == *provider) chosen.push_back(record.session);
  }
  return chosen;
}

void SessionRecordsShare::storeChanged() {
  std::lock_guard lock(mutex_);
  ++generation_;
  kept_.reset();
}

void SessionRecordsShare::release(std::uint64_t read) {
  std::lock_guard lock(mutex_);
  if (read == reads_) kept_.reset();
}

std::uint64_t SessionRecordsShare::readCount() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace vesk
