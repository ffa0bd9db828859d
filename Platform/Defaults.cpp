/*
 * Serves settings from a cached copy of a JSON file and writes changes back, either on the calling
 * thread or on a writer queue. Both ways go through rewrite(), which holds the file lock from
 * reading to writing. In the background, change() records into pending_ and queues writePending(),
 * and readers lay pending_ over the cache until the write has succeeded. cacheMutex_ guards the
 * cache and the pending state. It may be taken while the file lock is held, but rewrite() must not
 * be called with it held, since its callback locks it.
 */
#include "Platform/Defaults.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <future>
#include <system_error>

#include "Platform/JsonFile.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/SerialQueue.h"

namespace vesk {
namespace {

// Built on first use. Statics are destroyed in reverse order of construction, which the Defaults
// constructor relies on.
const Log& log() {
  static const Log instance("defaults");
  return instance;
}

// "20261216T150102Z"
std::string utcStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

// Renames a damaged file to a free "<name>.damaged-<stamp>[-n]" beside it, never over an earlier one.
std::filesystem::path moveAside(const std::filesystem::path& file) {
  // The stamp counts whole seconds, so two damaged files within one second need the numbered
  // suffix.
  const std::string base = file.string() + ".damaged-" + utcStamp();
  for (int attempt = 0;; ++attempt) {
    const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
    // RENAME_NOREPLACE checks and renames in one step, so another process cannot take the name in
    // between.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno != EEXIST || attempt >= 100) {
      throw std::system_error(errno, std::generic_category(), "cannot move aside the damaged " + file.string());
    }
  }
}

// Holds an exclusive flock for its lifetime; closing the descriptor releases it. The lock file
// stays on disk, because deleting it would let two writers lock different files under one name.
class LockFile {
 public:
  explicit LockFile(const std::filesystem::path& file) {
    const auto path = file.string() + ".lock";
    // O_NOFOLLOW: a link planted at the lock path must not make us create or truncate its target.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot lock " + file.string());
    // Waits without a time limit for the current holder. Each open has its own lock, so two
    // objects in one process exclude each other too.
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // Saved because close may change errno. The close is needed here, as no destructor runs for
      // a constructor that throws.
      const int error = errno;
      ::close(fd_);
      throw std::system_error(error, std::generic_category(), "cannot lock " + file.string());
    }
  }
  ~LockFile() { ::close(fd_); }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

Defaults::ReadError::ReadError(const std::filesystem::path& file, const ReadFailure& problem)
    : std::runtime_error("The settings file " + problem.describe(file) + "; it was left unchanged"), failure(problem) {}

bool Defaults::Identity::operator==(const Identity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

// Gives none for any stat failure, not just for a missing file.
std::optional<Defaults::Identity> Defaults::identityOf(const std::filesystem::path& file) {
  struct stat info{};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// writer_ stays null when writing now; flush() and the destructor go by that.
Defaults::Defaults(std::filesystem::path file, Writes writes) : file_(std::move(file)), writes_(writes) {
  if (writes_ != Writes::inBackground) return;
  // Made first, so it outlives a suite that is destroyed at exit and still reports a failure.
  log();
  writer_ = std::make_unique<SerialQueue>("defaults-writer");
}

Defaults::~Defaults() {
  // The result can be dropped, since writePending() has already logged a failed write.
  if (writer_) flush();
}

Defaults& Defaults::standard() {
  static Defaults defaults(Paths::appDefaultsFile(), Writes::inBackground);
  return defaults;
}

Defaults& Defaults::shared() {
  static Defaults defaults(Paths::sharedDefaultsFile(), Writes::inBackground);
  return defaults;
}

// The caller holds cacheMutex_.
void Defaults::refreshCache() const {
  // While our own write runs, its result replaces the cache, together with whatever other
  // processes wrote before it: reading the file now would only parse it twice.
  if (cacheValid_ && writing_) return;
  const auto identity = identityOf(file_);
  // Two empty identities compare equal, so a file that stays missing is not read again on each
  // call.
  if (cacheValid_ && identity == cachedIdentity_) return;
  // Taken before the read: a change during the read then shows as a change on the next call.
  cachedIdentity_ = identity;
  cacheValid_ = true;
  // Emptied before reading, so a failed read serves no stale settings. With the identity already
  // recorded, the error is logged once rather than on each call.
  cached_ = nlohmann::json::object();
  auto stored = JsonFile::read(file_, kMaxFileBytes);
  if (stored && stored->is_object()) {
    cached_ = std::move(*stored);
  } else if (stored) {
    log().error(file_.string() + " is not a JSON object; its settings are ignored");
  } else if (!stored.isMissing()) {
    log().error(stored.failure().describe(file_) + "; its settings are ignored");
  }
}

nlohmann::json Defaults::snapshot() const {
  std::lock_guard lock(cacheMutex_);
  refreshCache();
  nlohmann::json all = cached_;
  for (const auto& [key, change] : pending_) {
    if (change.value) all[key] = *change.value;
    else all.erase(key);
  }
  return all;
}

std::optional<nlohmann::json> Defaults::value(const std::string& key) const {
  std::lock_guard lock(cacheMutex_);
  // A pending change answers alone: a waiting removal returns none here instead of falling through
  // to the old value in the file.
  if (auto waiting = pending_.find(key); waiting != pending_.end()) return waiting->second.value;
  refreshCache();
  auto found = cached_.find(key);
  if (found == cached_.end()) return std::nullopt;
  return *found;
}

std::optional<bool> Defaults::boolValue(const std::string& key) const {
  auto stored = value(key);
  if (stored && stored->is_boolean()) return stored->get<bool>();
  return std::nullopt;
}

std::optional<double> Defaults::doubleValue(const std::string& key) const {
  auto stored = value(key);
  // Accepts integers as well, while integerValue() refuses any number stored as floating point,
  // even 3.0.
  if (stored && stored->is_number()) return stored->get<double>();
  return std::nullopt;
}

std::optional<long long> Defaults::integerValue(const std::string& key) const {
  auto stored = value(key);
  if (stored && stored->is_number_integer()) return stored->get<long long>();
  return std::nullopt;
}

std::optional<std::string> Defaults::stringValue(const std::string& key) const {
  auto stored = value(key);
  if (stored && stored->is_string()) return stored->get<std::string>();
  return std::nullopt;
}

namespace {
constexpr const char* kDateTag = "$date";
}

nlohmann::json Defaults::dateJson(Dates::Date date) {
  return nlohmann::json::object({{kDateTag, Dates::secondsSince1970(date)}});
}

std::optional<Dates::Date> Defaults::dateFromJson(const nlohmann::json& value) {
  // Exactly one key, so an ordinary object that happens to contain the tag among others is not
  // taken for a date.
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  auto seconds = value.find(kDateTag);
  if (seconds == value.end() || !seconds->is_number()) return std::nullopt;
  const double number = seconds->get<double>();
  // The same bound as in Dates, which would quietly turn such a number into 1970 instead of
  // reporting none.
  if (!std::isfinite(number) || std::fabs(number) > 9e9) return std::nullopt;
  return Dates::fromSecondsSince1970(number);
}

std::optional<Dates::Date> Defaults::dateValue(const std::string& key) const {
  auto stored = value(key);
  return stored ? dateFromJson(*stored) : std::nullopt;
}

void Defaults::setDate(const std::string& key, Dates::Date date) { set(key, dateJson(date)); }

// Runs under the file lock and reads the file rather than the cache, which may lack another
// process's latest write.
nlohmann::json Defaults::readForUpdate() const {
  auto stored = JsonFile::read(file_, kMaxFileBytes, RegularFile::Links::follow);
  if (stored && stored->is_object()) return std::move(*stored);
  if (stored.isMissing()) return nlohmann::json::object();
  // A result that holds a value here parsed but was not an object. If moving it aside throws, the
  // file is not replaced.
  if (stored || stored.failure().kind == ReadFailure::Kind::damaged) {
    const auto aside = moveAside(file_);
    log().error(file_.string() + " was damaged or not a JSON object; it was kept as " + aside.string() + " and replaced");
    return nlohmann::json::object();
  }
  throw ReadError(file_, stored.failure());
}

// The directory comes first because the lock file lives in it. Reading only after locking keeps a
// change another process makes meanwhile from being overwritten. If `apply` throws, nothing is
// written.
template <class Apply>
nlohmann::json Defaults::rewrite(Apply apply) {
  Paths::createPrivateDirectory(file_.parent_path());
  LockFile lock(file_);
  auto all = readForUpdate();
  apply(all);
  JsonFile::write(file_, all, 0600, 2);
  return all;
}

// The caller holds cacheMutex_.
void Defaults::cacheWritten(nlohmann::json written) {
  cachedIdentity_ = identityOf(file_);
  // If the file cannot be examined after the write, the next reader loads it again.
  cacheValid_ = cachedIdentity_.has_value();
  cached_ = std::move(written);
}

void Defaults::change(const std::string& key, std::optional<nlohmann::json> value) {
  if (writes_ == Writes::now) {
    // A failure leaves through here before the cache is touched.
    auto written = rewrite([&](nlohmann::json& all) {
      if (value) all[key] = std::move(*value);
      else all.erase(key);
    });
    std::lock_guard lock(cacheMutex_);
    cacheWritten(std::move(written));
    return;
  }
  {
    std::lock_guard lock(cacheMutex_);
    // A newer change to the same key replaces the waiting one and gets its own number, by which
    // writePending() tells them apart.
    pending_[key] = Change{std::move(value), ++changes_};
    if (writeQueued_) return;  // the queued write takes this change along
    writeQueued_ = true;
  }
  writer_->async([this](std::stop_token) { writePending(); });
}

// Runs on the writer thread, from change() and from flush(). It lets no std::exception out, so
// flush() can look at written_ afterwards.
void Defaults::writePending() {
  Changes batch;
  std::uint64_t upTo = 0;
  {
    std::lock_guard lock(cacheMutex_);
    // An earlier write may have taken this change along already.
    if (pending_.empty()) {
      writeQueued_ = false;
      return;
    }
    // From here until the write ends, refreshCache() keeps serving a valid cache.
    writing_ = true;
  }
  try {
    auto written = rewrite([&](nlohmann::json& all) {
      // Taken under the file lock, so the changes made while it was awaited go along.
      {
        std::lock_guard lock(cacheMutex_);
        // Copied, not moved: readers still need these changes during the write, and a failed write
        // must not lose them.
        batch = pending_;
        upTo = changes_;
        // Cleared along with taking the batch, so a change made from now on queues another write.
        writeQueued_ = false;
      }
      for (auto& [key, change] : batch) {
        if (change.value) all[key] = *change.value;
        else all.erase(key);
      }
    });
    std::lock_guard lock(cacheMutex_);
    for (const auto& [key, change] : batch) {
      auto waiting = pending_.find(key);
      // Say a key was set as number 5 and, during the write, again as number 6: the batch holds 5,
      // so the newer change stays pending.
      if (waiting != pending_.end() && waiting->second.number == change.number) pending_.erase(waiting);
    }
    // Not changes_, which may already count changes made after the batch was taken.
    written_ = upTo;
    writing_ = false;
    // Under the same lock as the erasing above, so no reader finds a key gone from pending_ but
    // not yet in the cache.
    cacheWritten(std::move(written));
  } catch (const std::exception& error) {
    std::string keys;
    {
      std::lock_guard lock(cacheMutex_);
      // The failure may have come before the batch was taken, for instance while locking. Left
      // true, the flag would keep later changes from queueing a write.
      writeQueued_ = false;
      writing_ = false;
      for (const auto& [key, change] : pending_) keys += (keys.empty() ? "" : ", ") + key;
    }
    log().error("Could not write the changed settings (" + keys + ") to " + file_.string() + ": " + error.what() +
                "; they are kept in memory and written again with the next change");
  }
}

bool Defaults::flush() {
  if (!writer_) return true;
  std::uint64_t target = 0;
  {
    std::lock_guard lock(cacheMutex_);
    // Changes made after this point are not waited for.
    target = changes_;
    if (written_ >= target) return true;
  }
  // After the write: dropped unrun only when the queue goes, which breaks the promise.
  auto done = std::make_shared<std::promise<bool>>();
  auto result = done->get_future();
  // Writes itself instead of only waiting, so changes kept after an earlier failure are tried
  // again. The caller must not be the writer thread, which would wait for its own task.
  writer_->async([this, done, target](std::stop_token) {
    writePending();
    std::lock_guard lock(cacheMutex_);
    done->set_value(written_ >= target);
  });
  try {
    return result.get();
  } catch (const std::future_error&) {
    return false;
  }
}

void Defaults::set(const std::string& key, const nlohmann::json& value) { change(key, value); }

// Removing a key that is not there still counts as a change and rewrites the file.
void Defaults::remove(const std::string& key) { change(key, std::nullopt); }

}  // namespace vesk
