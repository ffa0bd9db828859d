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

// What the cleanup engine shares with the uninstaller, the updater and the quit guard in one
// run of the app: the path lock, which every mover holds around its moves and which quitting
// checks, and the live update download folders, which the cleanup leaves alone. The app makes
// one and hands it to each of them. Thread-safe.
class CleanupRegistry {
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
