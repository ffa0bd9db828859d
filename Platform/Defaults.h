#pragma once
#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "Platform/Dates.h"
#include "Platform/ReadFailure.h"

namespace vesk {

// A key-value store kept in one JSON object file, written whole and atomically (mode 0600), so
// other processes reading it see either version. Writers in several processes are serialised
// with an advisory lock on a sibling ".lock" file. Reads are served from the last parsed object
// until the file changes (another device, inode, size or modification time).
class Defaults {
 public:
  // The file could not be read (other than missing or damaged): changing it would lose settings.
  struct ReadError : std::runtime_error {
    ReadError(const std::filesystem::path& file, const ReadFailure& failure);
    ReadFailure failure;
  };

  static constexpr std::size_t kMaxFileBytes = 16u << 20;

  explicit Defaults(std::filesystem::path file);

  // The app's own settings and the suite shared with vesk-widgets and vesk-hook.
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

  // Throw ReadError when the stored file cannot be read and std::system_error when it cannot be
  // written; the file is then unchanged. A file that is not a JSON object is first moved aside
  // to "<name>.damaged-<UTC time>" (logged) and then replaced.
  void set(const std::string& key, const nlohmann::json& value);
  void remove(const std::string& key);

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

  template <class Change>
  void update(Change change);
  nlohmann::json readForUpdate() const;

  std::filesystem::path file_;
  mutable std::mutex cacheMutex_;
  mutable std::optional<Identity> cachedIdentity_;  // none = nothing cached (or the file is missing)
  mutable bool cacheValid_ = false;
  mutable nlohmann::json cached_ = nlohmann::json::object();
};

}  // namespace vesk
