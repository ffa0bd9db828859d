/*
 * Keeps two independent records, path reservations and update folders, each behind its own mutex;
 * no method takes both, so they cannot deadlock. Keys are computed before locking, which keeps
 * path work out of the locked part.
 */
#include "Core/Cleanup/MoveLock.h"

#include "Core/Cleanup/CleanupPathKey.h"
#include "Platform/Paths.h"

namespace vesk {
namespace {

// The updater's side: links resolved, then standardized.
std::filesystem::path resolved(const std::filesystem::path& folder) {
  return CleanupPathKey::standardized(Paths::resolved(folder));
}

}  // namespace

std::optional<Uuid> MoveLock::reserveMutation(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const auto& path : paths) keys.push_back(CleanupPathKey::make(path));
  const std::lock_guard guard(mutationLock_);
  // The check and the insertion share one lock, so two overlapping requests cannot both pass. With
  // /a/b held, a request for /a and /c gets nothing, and /c stays free.
  for (const auto& [id, held] : reservations_)
    for (const auto& heldKey : held)
      for (const auto& key : keys)
        if (CleanupPathKey::overlap(heldKey, key)) return std::nullopt;
  Uuid id = Uuid::random();
  while (reservations_.contains(id)) id = Uuid::random();
  // An empty request overlaps nothing, yet still gets an id and counts until released.
  reservations_.emplace(id, std::move(keys));
  return id;
}

void MoveLock::releaseMutation(const Uuid& id) {
  const std::lock_guard guard(mutationLock_);
  reservations_.erase(id);
}

std::size_t MoveLock::mutationCount() const {
  const std::lock_guard guard(mutationLock_);
  return reservations_.size();
}

void MoveLock::registerUpdateFolder(const std::filesystem::path& folder) {
  const auto key = resolved(folder);
  const std::lock_guard guard(updateLock_);
  updateFolders_.insert(key);
}

void MoveLock::unregisterUpdateFolder(const std::filesystem::path& folder) {
  // Resolved again, so the folder must still exist as registered for the keys to match.
  const auto key = resolved(folder);
  const std::lock_guard guard(updateLock_);
  updateFolders_.erase(key);
}

bool MoveLock::isUpdateFolder(const std::filesystem::path& path) const {
  const auto key = CleanupPathKey::standardized(path);
  const std::lock_guard guard(updateLock_);
  return updateFolders_.contains(key);
}

}  // namespace vesk
