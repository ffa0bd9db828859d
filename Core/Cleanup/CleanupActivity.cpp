#include "Core/Cleanup/CleanupActivity.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "Core/Cleanup/CleanupPathKey.h"
#include "Platform/Cleanup/CleanupProcessReader.h"
#include "Platform/Paths.h"

namespace vesk::CleanupActivity {
namespace {

struct Mutations {
  std::mutex lock;
  std::map<Uuid, std::vector<std::string>> reservations;
};

struct Updates {
  std::mutex lock;
  std::set<std::filesystem::path> folders;
};

Mutations& mutations() {
  static Mutations instance;
  return instance;
}

Updates& updates() {
  static Updates instance;
  return instance;
}

// The updater's side: links resolved, then standardized.
std::filesystem::path resolved(const std::filesystem::path& folder) {
  return CleanupPathKey::standardized(Paths::resolved(folder));
}

}  // namespace

std::optional<Uuid> reserveMutation(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const auto& path : paths) keys.push_back(CleanupPathKey::make(path));
  auto& table = mutations();
  const std::lock_guard guard(table.lock);
  for (const auto& [id, held] : table.reservations)
    for (const auto& heldKey : held)
      for (const auto& key : keys)
        if (CleanupPathKey::overlap(heldKey, key)) return std::nullopt;
  Uuid id = Uuid::random();
  while (table.reservations.contains(id)) id = Uuid::random();
  table.reservations.emplace(id, std::move(keys));
  return id;
}

void releaseMutation(const Uuid& id) {
  auto& table = mutations();
  const std::lock_guard guard(table.lock);
  table.reservations.erase(id);
}

std::size_t mutationCount() {
  auto& table = mutations();
  const std::lock_guard guard(table.lock);
  return table.reservations.size();
}

void registerUpdateFolder(const std::filesystem::path& folder) {
  const auto key = resolved(folder);
  auto& registry = updates();
  const std::lock_guard guard(registry.lock);
  registry.folders.insert(key);
}

void unregisterUpdateFolder(const std::filesystem::path& folder) {
  const auto key = resolved(folder);
  auto& registry = updates();
  const std::lock_guard guard(registry.lock);
  registry.folders.erase(key);
}

bool isUpdateFolder(const std::filesystem::path& path) {
  const auto key = CleanupPathKey::standardized(path);
  auto& registry = updates();
  const std::lock_guard guard(registry.lock);
  return registry.folders.contains(key);
}

bool buildToolRuns(const std::optional<std::vector<std::string>>& executableNames) {
  static const std::set<std::string, std::less<>> kBuildTools = {
      "Xcode", "xcodebuild", "XCBBuildService", "swift-frontend", "swiftc", "clang", "clang++",
      "SourceKitService", "sourcekit-lsp", "actool", "ibtool"};
  if (!executableNames) return true;
  for (const auto& name : *executableNames)
    if (kBuildTools.contains(name)) return true;
  return false;
}

bool isProtected(CleanupCategory category, const std::filesystem::path& item) {
  switch (category) {
    case CleanupCategory::updates: return isUpdateFolder(item);
    case CleanupCategory::xcode: return buildToolRuns(CleanupProcessReader().allExecutableNames());
    case CleanupCategory::temporary:
    case CleanupCategory::caches:
    case CleanupCategory::logs: return false;
  }
  return true;
}

}  // namespace vesk::CleanupActivity
