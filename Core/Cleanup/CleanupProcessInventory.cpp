/*
 * Collects the files one user's processes map and answers only if the process set stayed provable
 * throughout. A caller takes a snapshot first and later hands it to augment as `before`. That
 * takes a second snapshot, walks the regions of each process in it that is not hidden, and takes a
 * third. Each snapshot must be covered by the one before it, so a process may end in between but
 * none may appear or change. The stop token, the deadline and the region budget are checked along
 * the way, and a failure is reported before the empty answer.
 */
#include "Core/Cleanup/CleanupProcessInventory.h"

#include <limits>

#include "Platform/Cleanup/CleanupProcessReader.h"

namespace vesk {

// The three callbacks share one reader through the shared_ptr they capture, so copies of the
// inventory keep it alive.
CleanupProcessInventory CleanupProcessInventory::forUser(std::uint32_t uid, long long maximumRegions) {
  const auto reader = std::make_shared<CleanupProcessReader>();
  CleanupProcessInventory inventory;
  inventory.uid = uid;
  inventory.processIDs = [reader, uid] { return reader->processIDs(uid); };
  inventory.processState = [reader](std::int32_t pid) { return reader->state(pid); };
  inventory.mappedRegions = [reader](std::int32_t pid) { return reader->regions(pid); };
  inventory.now = [] { return SystemClock().continuous(); };
  inventory.maximumRegions = maximumRegions;
  inventory.reportFailure = [](CleanupInventoryFailure, std::optional<std::int32_t>) {};
  inventory.didReadRegions = [](long long) {};
  return inventory;
}

void CleanupProcessInventory::fail(CleanupInventoryFailure failure, std::optional<std::int32_t> pid) const {
  if (reportFailure) reportFailure(failure, pid);
}

std::optional<CleanupProcessInventory::Snapshot> CleanupProcessInventory::snapshot(Clock::Instant deadline,
                                                                                   std::stop_token stop) const {
  // The comma reports the failure first and then yields the empty optional as the return value.
  if (stop.stop_requested()) return fail(CleanupInventoryFailure::cancelled), std::nullopt;
  if (now() >= deadline) return fail(CleanupInventoryFailure::deadline), std::nullopt;
  const auto ids = processIDs();
  if (!ids || ids->empty()) return fail(CleanupInventoryFailure::processList), std::nullopt;
  Snapshot result;
  std::set<std::int32_t> seen;
  for (const std::int32_t pid : *ids) {
    if (stop.stop_requested()) return fail(CleanupInventoryFailure::cancelled), std::nullopt;
    if (now() >= deadline) return fail(CleanupInventoryFailure::deadline), std::nullopt;
    // A pid that is zero, negative or listed twice discredits the whole list, so nothing from it
    // is kept.
    if (pid <= 0 || !seen.insert(pid).second) return fail(CleanupInventoryFailure::processList), std::nullopt;
    const auto state = processState(pid);
    // A process that ended after the listing holds nothing any more and is left out.
    if (state.kind == CleanupProcessState::Kind::gone) continue;
    if (state.kind == CleanupProcessState::Kind::unavailable || state.snapshot.uid != uid)
      return fail(CleanupInventoryFailure::processInfo, pid), std::nullopt;
    result.emplace(pid, state.snapshot);
  }
  if (result.empty()) return fail(CleanupInventoryFailure::processList), std::nullopt;
  return result;
}

// One-directional: {10} is covered by {10, 11}, but {10, 11} is not covered by {10}. Callers pass
// the newer snapshot first, which tolerates ended processes and refuses new ones.
bool CleanupProcessInventory::covered(const Snapshot& first, const Snapshot& second) {
  for (const auto& [pid, process] : first) {
    const auto found = second.find(pid);
    if (found == second.end() || !(found->second == process)) return false;
  }
  return true;
}

// `identities` is taken by value, so a walk that fails halfway drops its partial additions.
std::optional<CleanupProcessInventory::Identities> CleanupProcessInventory::augment(
    Identities identities, const std::set<std::int32_t>& represented, const Snapshot& before,
    Clock::Instant deadline, std::stop_token stop, const std::set<std::int32_t>& hidden) const {
  const auto current = snapshot(deadline, stop);
  if (!current) return std::nullopt;
  if (!covered(*current, before)) return fail(CleanupInventoryFailure::processesChanged), std::nullopt;
  for (const auto& [pid, process] : *current)
    if (!represented.contains(pid)) return fail(CleanupInventoryFailure::descriptorCoverage, pid), std::nullopt;

  // Counts down across all processes together. With a maximum of 4, two processes of 2 regions
  // each pass, but a third process fails even before its regions are read.
  long long budget = maximumRegions;
  const auto report = [&] { didReadRegions(maximumRegions - budget); };
  // Reports the regions read on every way out once the walk has begun.
  const auto stopWith = [&](CleanupInventoryFailure failure, std::optional<std::int32_t> pid = std::nullopt) {
    report();
    fail(failure, pid);
    return std::optional<Identities>();
  };
  // Whether the process is still the one of the snapshot, after its regions ended or vanished.
  const auto recheck = [&](std::int32_t pid, const CleanupProcessSnapshot& process) -> std::optional<CleanupInventoryFailure> {
    const auto again = processState(pid);
    if (again.kind == CleanupProcessState::Kind::gone) return std::nullopt;
    if (again.kind == CleanupProcessState::Kind::unavailable || again.snapshot.pid != pid ||
        again.snapshot.uid != process.uid)
      return CleanupInventoryFailure::processInfo;
    // The same pid with different times is another process that took over the number.
    if (again.snapshot.seconds != process.seconds || again.snapshot.microseconds != process.microseconds)
      return CleanupInventoryFailure::processesChanged;
    return std::nullopt;
  };

  for (const auto& [pid, process] : *current) {
    if (stop.stop_requested()) return stopWith(CleanupInventoryFailure::cancelled);
    if (now() >= deadline) return stopWith(CleanupInventoryFailure::deadline);
    if (budget <= 0) return stopWith(CleanupInventoryFailure::regionLimit);
    // Only the region read is skipped; a hidden process must still be represented and unchanged in
    // the snapshots.
    if (hidden.contains(pid)) continue;
    const auto regions = mappedRegions(pid);
    if (regions.kind == CleanupMappedRegions::Kind::unavailable)
      return stopWith(CleanupInventoryFailure::regionRead, pid);
    if (regions.kind == CleanupMappedRegions::Kind::gone) {
      // A vanished listing is accepted only if the process is gone too; otherwise its regions
      // remain unknown and the walk fails.
      const auto state = processState(pid);
      if (state.kind == CleanupProcessState::Kind::gone) continue;
      if (const auto failure = recheck(pid, process)) return stopWith(*failure, pid);
      return stopWith(CleanupInventoryFailure::regionRead, pid);
    }
    std::uint64_t address = 0;
    for (const auto& region : regions.regions) {
      if (budget <= 0) return stopWith(CleanupInventoryFailure::regionLimit);
      // Regions must ascend without overlap: after one at 100 of size 50, a start of 140 is
      // refused and 150 accepted. Subtracting from the maximum keeps the check itself, and the sum
      // below, from wrapping.
      if (region.size == 0 || region.address < address ||
          region.address > std::numeric_limits<std::uint64_t>::max() - region.size)
        return stopWith(CleanupInventoryFailure::invalidRegion, pid);
      if (region.identity) {
        if (region.identity->inode == 0) return stopWith(CleanupInventoryFailure::invalidRegion, pid);
        identities.insert(*region.identity);
      }
      --budget;
      address = region.address + region.size;
    }
    if (stop.stop_requested()) return stopWith(CleanupInventoryFailure::cancelled);
    // Checked after the read, so that the regions belong to the process of the snapshot and not to
    // a successor.
    if (const auto failure = recheck(pid, process)) return stopWith(*failure, pid);
    // A user process always maps at least its program; none means the listing was cut short,
    // unless the process has ended.
    if (regions.regions.empty() && processState(pid).kind != CleanupProcessState::Kind::gone)
      return stopWith(CleanupInventoryFailure::emptyMappings, pid);
  }
  // Catches processes that started during the walk, whose files were never read.
  const auto final = snapshot(deadline, stop);
  // The snapshot has already reported its failure, so only the region count is added here.
  if (!final) return report(), std::nullopt;
  if (!covered(*final, *current)) return stopWith(CleanupInventoryFailure::processesChanged);
  report();
  return identities;
}

}  // namespace vesk
