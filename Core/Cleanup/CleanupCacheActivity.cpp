/*
 * Answers whether the owner of a cache is running by trying to prove that it is not. forThisUser
 * wires the checks to the real process table, clock and layout table; isRunning snapshots the
 * user's processes, compares each executable name with the owner's and takes a second snapshot to
 * catch newcomers. A missing answer, a lost race or a spent deadline counts as running.
 */
#include "Core/Cleanup/CleanupCacheActivity.h"

#include <set>

#include "Core/Cleanup/CleanupCacheLayout.h"
#include "Platform/Cleanup/CleanupProcessReader.h"
#include "Platform/Paths.h"
#include "Platform/UserID.h"

namespace vesk {
namespace {

constexpr auto kCheckTime = std::chrono::milliseconds(500);

}  // namespace

CleanupCacheActivity CleanupCacheActivity::forThisUser() {
  // Shared, because std::function copies its target: copies of the activity go on using this one
  // reader.
  const auto reader = std::make_shared<CleanupProcessReader>();
  CleanupCacheActivity activity;
  activity.inventory = CleanupProcessInventory::forUser(UserID::effective(), 100000);
  activity.identity = [reader](std::int32_t pid) { return reader->executableName(pid); };
  activity.clock = [] { return SystemClock().continuous(); };
  activity.desktopRunning = [](const std::vector<std::string>&) { return false; };
  activity.executablesFor = [](const std::vector<std::string>& ids) {
    std::vector<std::string> names;
    // Only identifiers and executables are read from these rows, so their paths under the home
    // folder do not matter here.
    for (const auto& layout : CleanupCacheLayout::standard(Paths::home())) {
      const bool owns = std::any_of(layout.applicationIDs.begin(), layout.applicationIDs.end(), [&](const auto& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
      });
      if (owns) names.insert(names.end(), layout.executables.begin(), layout.executables.end());
    }
    return names;
  };
  return activity;
}

// The only way to false is a complete pass whose second snapshot is covered by the first. An empty
// identifier list proves nothing and therefore reads as running.
bool CleanupCacheActivity::isRunning(const std::vector<std::string>& applicationIDs, std::stop_token stop) const {
  if (applicationIDs.empty()) return true;
  if (desktopRunning(applicationIDs)) return true;
  const Clock::Instant deadline = clock() + kCheckTime;
  const auto names = executablesFor(applicationIDs);
  const std::set<std::string> executables(names.begin(), names.end());
  // An application without a known executable cannot be proven stopped.
  if (executables.empty()) return true;
  // A process that starts during the first pass spoils its proof, so one more pass is allowed
  // before giving up.
  for (int pass = 0; pass < 2; ++pass) {
    const auto first = inventory.snapshot(deadline, stop);
    if (!first) return true;
    for (const auto& [pid, process] : *first) {
      if (stop.stop_requested() || clock() >= deadline) return true;
      const auto name = identity(pid);
      if (name && executables.contains(*name)) return true;
      // An unreadable name is harmless only if the process has ended meanwhile.
      if (!name && inventory.processState(pid).kind != CleanupProcessState::Kind::gone) return true;
      // The name was read after the snapshot, so the process is looked up again: if the entry
      // differs, the name may belong to another process under the same pid.
      const auto again = inventory.processState(pid);
      if (again.kind == CleanupProcessState::Kind::gone) continue;
      if (again.kind == CleanupProcessState::Kind::unavailable || !(again.snapshot == process)) return true;
    }
    if (clock() >= deadline) return true;
    const auto second = inventory.snapshot(deadline, stop);
    if (!second) return true;
    if (CleanupProcessInventory::covered(*second, *first)) return false;
  }
  return true;
}

}  // namespace vesk
