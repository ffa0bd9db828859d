#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Uuid.h"

namespace vesk {

// The app-wide move lock: every mover of users' files (the cleanup, the uninstaller) reserves the
// paths it moves, quitting waits while a reservation lives, and the updater lists its live
// download folders here so the cleanup leaves them alone. The app makes one and hands it to
// each of them. Thread-safe.
class MoveLock {
 public:
  // Reserves every path at once; nothing when any overlaps (is, holds or lies in) a path of a
  // live reservation, and then nothing changes. The paths of one request may overlap each other.
  std::optional<Uuid> reserveMutation(const std::vector<std::filesystem::path>& paths);
  // Ends a reservation; an unknown or already released id does nothing.
  void releaseMutation(const Uuid& id);
  // Live reservations: quitting is refused while this is not zero.
  std::size_t mutationCount() const;

  // The updater lists a download folder (links resolved) from just after creating it until
  // just before deleting it.
  void registerUpdateFolder(const std::filesystem::path& folder);
  void unregisterUpdateFolder(const std::filesystem::path& folder);
  // Whether this path, standardized, is a listed folder; no link is resolved on this side.
  bool isUpdateFolder(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mutationLock_;
  std::map<Uuid, std::vector<std::string>> reservations_;
  mutable std::mutex updateLock_;
  std::set<std::filesystem::path> updateFolders_;
};

}  // namespace vesk
