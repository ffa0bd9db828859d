#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "Platform/Dates.h"
#include "Platform/ReadFailure.h"

namespace vesk {

class SerialQueue;

// A key-value store kept in one JSON object file, written whole and atomically (mode 0600), so
// other processes reading it see either version. Writers in several processes are serialised
// with an advisory lock on a sibling ".lock" file. Reads are served from the last parsed object
// until the file changes (another device, inode, size or modification time).
//
// Written in the background, a change is seen by this object's readers at once and reaches the
// file later on the object's writer thread, in order: every write re-reads the file under the
// lock and applies all changes made so far at once, so changes that pile up while a write waits
// share one write. Other processes see either none or all of such a batch.
class Defaults {
 public:
  // How set() and remove() reach the file.
  enum class Writes {
    now,           // on the calling thread before they return; a failure is thrown
    inBackground,  // on the object's writer thread; a failure is logged and the change kept
  };

  // The file could not be read (other than missing or damaged): changing it would lose settings.
  struct ReadError : std::runtime_error {
    ReadError(const std::filesystem::path& file, const ReadFailure& failure);
    ReadFailure failure;
  };

  static constexpr std::size_t kMaxFileBytes = 16u << 20;

  explicit Defaults(std::filesystem::path file, Writes writes = Writes::now);
  // Writes what is still pending first (flush()), so a program that ends loses no change.
  ~Defaults();
  Defaults(const Defaults&) = delete;
  Defaults& operator=(const Defaults&) = delete;

  // The app's own settings and the suite shared with vesk-widgets, both written in the
  // background. They live until the program exits, which writes what is still pending.
  static Defaults& standard();
  static Defaults& shared();

  std::optional<nlohmann::json> value(const std::string& key) const;
  std::optional<bool> boolValue(const std::string& key) const;
  std::optional<double> doubleValue(const std::string& key) const;
  std::optional<long long> integerValue(const std::string& key) const;
  std::optional<std::string> stringValue(const std::string& key) const;
  // Dates are stored as typed values, {"$date": <seconds since 1970>}, so every program that
  // rewrites the file keeps them dates and a reader tells a date from a plain number.
  std::optional<Dates::Date> dateValue(const std::string& key) const;
  void setDate(const std::string& key, Dates::Date date);
  static nlohmann::json dateJson(Dates::Date date);
  static std::optional<Dates::Date> dateFromJson(const nlohmann::json& value);

  // A file that is not a JSON object is first moved aside to "<name>.damaged-<UTC time>"
  // (logged) and then replaced. A file that cannot be read (ReadError) or written
  // (std::system_error) is left unchanged: written now, the call throws and nothing changes;
  // written in the background, the call returns without waiting for the file, the failure is
  // logged, and the changes stay in memory (readers keep seeing them) and are written again
  // with the next change and by flush().
  void set(const std::string& key, const nlohmann::json& value);
  void remove(const std::string& key);

  // Blocks until every change made before the call has been written or its write has failed;
  // true when the file holds them all. For quitting, tests, and workers that must order a
  // signal to another program after the file: never on the main thread of a running program.
  bool flush();

  // The whole object; an empty one when the file is missing, damaged or unreadable (the failure is
  // logged once per file version).
  nlohmann::json snapshot() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool operator==(const Identity& other) const;
  };
  static std::optional<Identity> identityOf(const std::filesystem::path& file);

  // A change waiting for the writer: the value, or none for a removal, and its number.
  struct Change {
    std::optional<nlohmann::json> value;
    std::uint64_t number = 0;
  };
  using Changes = std::map<std::string, Change>;

  void change(const std::string& key, std::optional<nlohmann::json> value);
  void writePending();
  // Under the file lock: reads the file, lets `apply` change it and writes it; returns what it wrote.
  template <class Apply>
  nlohmann::json rewrite(Apply apply);
  nlohmann::json readForUpdate() const;
  void refreshCache() const;
  void cacheWritten(nlohmann::json written);

  std::filesystem::path file_;
  const Writes writes_;
  mutable std::mutex cacheMutex_;
  mutable std::optional<Identity> cachedIdentity_;  // none = nothing cached (or the file is missing)
  mutable bool cacheValid_ = false;
  mutable nlohmann::json cached_ = nlohmann::json::object();
  // Background writes, under cacheMutex_: the changes not yet in the file (shown over the
  // cache), how many changes were made, up to which one all are in the file, and whether a
  // write is queued or running.
  Changes pending_;
  std::uint64_t changes_ = 0;
  std::uint64_t written_ = 0;
  bool writeQueued_ = false;
  bool writing_ = false;
  std::unique_ptr<SerialQueue> writer_;  // last, so it is joined before the rest goes
};

}  // namespace vesk
