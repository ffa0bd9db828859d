#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Core/Sessions/SessionStore.h"

namespace vesk {

// One read of the session records for everyone in the app who needs them: the sessions widget's
// reload, the Codex main-chat resolver and the pruning each asked for every record at start,
// which with many records was the start's largest cost. A caller takes the records of a read
// that began after the last change it was told of: it waits for such a read while one runs, and
// takes its result once it ended; otherwise it reads. Thread-safe; reading blocks the caller.
class SessionRecordsShare {
 public:
  using Records = std::shared_ptr<const std::vector<SessionStore::Record>>;
  using Read = std::function<std::vector<SessionStore::Record>()>;
  // Called on the reading thread after each read with its number, for a release(number) later.
  using AfterRead = std::function<void(std::uint64_t read)>;

  explicit SessionRecordsShare(Read read = SessionStore::loadRecords, AfterRead afterRead = {});

  // The records as of a read that began after the last storeChanged() before this call.
  Records records();
  // The sessions of those records, of one agent or of both.
  std::vector<AgentSession> sessions(std::optional<Provider> provider = std::nullopt);
  // The store changed or may have: callers from now on read again.
  void storeChanged();
  // Lets the kept records of read `read` go (their memory), unless a later read replaced them.
  void release(std::uint64_t read);

  std::uint64_t readCount() const;

 private:
  const Read read_;
  const AfterRead afterRead_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  std::uint64_t generation_ = 0;  // one more after every storeChanged()
  bool reading_ = false;
  std::uint64_t readingGeneration_ = 0;
  Records kept_;
  std::uint64_t keptGeneration_ = 0;
  std::uint64_t reads_ = 0;
};

}  // namespace vesk
