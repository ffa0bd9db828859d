/*
 * Collects the identities of the files a user's processes hold and refuses when the picture cannot
 * be shown to be complete. One attempt takes a snapshot of the processes, reads each one's files,
 * and hands the result with that snapshot to the inventory, which adds mapped files and checks the
 * coverage. The outer check allows a second attempt when processes changed in between; both share
 * one deadline and one allowance of regions. A refusal is logged, and a process the kernel hides
 * is passed on by name instead of failing the check.
 */
#include <chrono>
#include <mutex>
#include <set>

#include "Core/Cleanup/CleanupActivity.h"
#include "Platform/Cleanup/CleanupProcessReader.h"
#include "Platform/Log.h"
#include "Platform/UserID.h"

namespace vesk::CleanupActivity {
namespace {

constexpr long long kMaximumRegions = 100000;
constexpr auto kCheckTime = std::chrono::seconds(5);

}  // namespace

OpenFilesSources OpenFilesSources::forUser(std::uint32_t uid, long long maximumRegions) {
  // Both callbacks share the reader and keep it alive for as long as a copy of the sources exists.
  const auto reader = std::make_shared<CleanupProcessReader>();
  OpenFilesSources sources;
  sources.uid = uid;
  sources.inventory = CleanupProcessInventory::forUser(uid, maximumRegions);
  sources.processFiles = [reader](std::int32_t pid) { return reader->files(pid); };
  sources.executableName = [reader](std::int32_t pid) { return reader->executableName(pid); };
  sources.now = [] { return SystemClock().continuous(); };
  return sources;
}

OpenFilesAttempt openFileAttempt(const OpenFilesSources& sources, Clock::Instant deadline, long long maximumRegions,
                                 std::stop_token stop) {
  OpenFilesAttempt attempt;
  // The inventory reports its own failures; they win over the step's.
  std::mutex cells;
  std::optional<std::pair<CleanupInventoryFailure, std::optional<std::int32_t>>> reported;
  // A copy, because the callbacks set below refer to locals of this call and must not outlive it
  // in the caller's sources.
  CleanupProcessInventory inventory = sources.inventory;
  inventory.maximumRegions = maximumRegions;
  inventory.reportFailure = [&](CleanupInventoryFailure failure, std::optional<std::int32_t> pid) {
    const std::lock_guard guard(cells);
    reported = {failure, pid};
  };
  inventory.didReadRegions = [&](long long regions) {
    const std::lock_guard guard(cells);
    // Overwrites instead of adding, so the inventory has to report a running total.
    attempt.regionsRead = regions;
  };
  const auto nameOf = [&](std::int32_t pid) {
    return CleanupProcessName{sources.executableName ? sources.executableName(pid).value_or("") : "", pid};
  };
  const auto failWith = [&](CleanupInventoryFailure failure, std::optional<CleanupProcessName> process = {}) {
    std::unique_lock guard(cells);
    // Copied under the lock, which is released before nameOf() calls out to look up a name.
    const auto inventoryFailure = reported;
    guard.unlock();
    attempt.failure = inventoryFailure ? inventoryFailure->first : failure;
    attempt.process = std::move(process);
    if (inventoryFailure)
      attempt.process = inventoryFailure->second ? std::optional(nameOf(*inventoryFailure->second)) : std::nullopt;
    return attempt;
  };

  const auto before = inventory.snapshot(deadline, stop);
  if (!before) return failWith(CleanupInventoryFailure::processList);

  Identities identities;
  std::set<std::int32_t> represented;
  std::set<std::int32_t> hidden;
  for (const auto& [pid, process] : *before) {
    if (stop.stop_requested()) return failWith(CleanupInventoryFailure::cancelled);
    if (sources.now() >= deadline) return failWith(CleanupInventoryFailure::deadline);
    const auto files = sources.processFiles(pid);
    switch (files.kind) {
      case CleanupProcessFiles::Kind::read:
        identities.insert(files.identities.begin(), files.identities.end());
        represented.insert(pid);
        break;
      case CleanupProcessFiles::Kind::gone:
        break;  // a process still alive later is missing from the coverage
      case CleanupProcessFiles::Kind::unreadable:
        // Whatever it holds, a lease on each file proves free before the file moves.
        represented.insert(pid);
        hidden.insert(pid);
        attempt.hidden.push_back({files.name, pid});
        break;
      case CleanupProcessFiles::Kind::hiddenRegisteredFiles:
        // Unlike an unreadable process, one of this kind ends the whole attempt.
        return failWith(CleanupInventoryFailure::registeredFiles, CleanupProcessName{files.name, pid});
    }
  }
  auto result = inventory.augment(std::move(identities), represented, *before, deadline, stop, hidden);
  if (!result) return failWith(CleanupInventoryFailure::regionRead);
  attempt.identities = std::move(result);
  return attempt;
}

CleanupOpenFiles openFiles(const OpenFilesSources& sources, std::stop_token stop) {
  static const Log log("cleanup-inventory");
  const Clock::Instant deadline = sources.now() + kCheckTime;
  const auto fail = [&](CleanupInventoryFailure failure, std::optional<CleanupProcessName> process) {
    log.error("Open-file verification unavailable: " + std::string(rawValue(failure)) +
              (process ? " (" + process->described() + ")" : ""));
    CleanupOpenFiles refusal;
    // A cancelled check blames no process.
    if (failure != CleanupInventoryFailure::cancelled) refusal.refusedBy = std::move(process);
    return refusal;
  };
  const auto answer = [&](OpenFilesAttempt& attempt) {
    CleanupOpenFiles result(std::move(attempt.identities));
    result.hidden = std::move(attempt.hidden);
    for (const auto& process : result.hidden)
      log.debug("The files of " + process.described() + " cannot be read; items move only under a lease on each file");
    return result;
  };
  if (stop.stop_requested()) return fail(CleanupInventoryFailure::cancelled, {});
  if (sources.now() >= deadline) return fail(CleanupInventoryFailure::deadline, {});
  auto first = openFileAttempt(sources, deadline, kMaximumRegions, stop);
  // Stop, deadline and region count are checked before the result, so even a complete answer is
  // refused when it comes too late.
  if (stop.stop_requested()) return fail(CleanupInventoryFailure::cancelled, {});
  if (sources.now() >= deadline) return fail(CleanupInventoryFailure::deadline, {});
  if (first.regionsRead > kMaximumRegions) return fail(CleanupInventoryFailure::regionLimit, {});
  if (first.identities) return answer(first);
  // Only changed processes earn a retry; each other failure is final.
  if (first.failure != CleanupInventoryFailure::processesChanged) return fail(first.failure, first.process);
  // With nothing left of the allowance a second attempt is pointless, and the limit is reported.
  if (first.regionsRead == kMaximumRegions) return fail(CleanupInventoryFailure::regionLimit, {});
  // If the first attempt read 70000 of 100000 regions, the second may read 30000.
  const long long remaining = kMaximumRegions - first.regionsRead;
  // The retry runs against the deadline set at the start, so it adds no time.
  auto second = openFileAttempt(sources, deadline, remaining, stop);
  if (stop.stop_requested()) return fail(CleanupInventoryFailure::cancelled, {});
  if (sources.now() >= deadline) return fail(CleanupInventoryFailure::deadline, {});
  if (second.regionsRead < 0 || second.regionsRead > remaining) return fail(CleanupInventoryFailure::regionLimit, {});
  if (second.identities) return answer(second);
  // There is no third attempt: processes changing again is a refusal.
  return fail(second.failure, second.process);
}

CleanupOpenFiles openFiles(std::stop_token stop) {
  return openFiles(OpenFilesSources::forUser(UserID::effective(), kMaximumRegions), stop);
}

}  // namespace vesk::CleanupActivity
