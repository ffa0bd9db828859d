#include <algorithm>
#include <array>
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

std::string named(const std::string& name, std::int32_t pid) { return name + " (pid " + std::to_string(pid) + ")"; }

}  // namespace

OpenFilesSources OpenFilesSources::forUser(std::uint32_t uid, long long maximumRegions) {
  const auto reader = std::make_shared<CleanupProcessReader>();
  OpenFilesSources sources;
  sources.uid = uid;
  sources.inventory = CleanupProcessInventory::forUser(uid, maximumRegions);
  sources.processFiles = [reader](std::int32_t pid) { return reader->files(pid); };
  sources.executableName = [reader](std::int32_t pid) { return reader->executableName(pid); };
  sources.now = [] { return SystemClock().continuous(); };
  return sources;
}

bool holdsNoUserFiles(std::string_view commandName, std::string_view executableName) {
  static constexpr std::array<std::string_view, 2> kAgents = {"ssh-agent", "gpg-agent"};
  return std::find(kAgents.begin(), kAgents.end(), commandName) != kAgents.end() && commandName == executableName;
}

OpenFilesAttempt openFileAttempt(const OpenFilesSources& sources, Clock::Instant deadline, long long maximumRegions,
                                 std::stop_token stop) {
  OpenFilesAttempt attempt;
  // The inventory reports its own failures; they win over the step's.
  std::mutex cells;
  std::optional<std::pair<CleanupInventoryFailure, std::string>> reported;
  CleanupProcessInventory inventory = sources.inventory;
  inventory.maximumRegions = maximumRegions;
  inventory.reportFailure = [&](CleanupInventoryFailure failure, const std::string& detail) {
    const std::lock_guard guard(cells);
    reported = {failure, detail};
  };
  inventory.didReadRegions = [&](long long regions) {
    const std::lock_guard guard(cells);
    attempt.regionsRead = regions;
  };
  const auto failWith = [&](CleanupInventoryFailure failure, std::string detail = {}) {
    const std::lock_guard guard(cells);
    attempt.failure = reported ? reported->first : failure;
    attempt.detail = reported ? reported->second : std::move(detail);
    return attempt;
  };

  const auto before = inventory.snapshot(deadline, stop);
  if (!before) return failWith(CleanupInventoryFailure::processList);

  Identities identities;
  std::set<std::int32_t> represented;
  std::set<std::int32_t> withoutFiles;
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
        if (!holdsNoUserFiles(files.name, sources.executableName(pid).value_or("")))
          return failWith(CleanupInventoryFailure::descriptorCoverage, named(files.name, pid));
        represented.insert(pid);
        withoutFiles.insert(pid);
        break;
      case CleanupProcessFiles::Kind::hiddenRegisteredFiles:
        return failWith(CleanupInventoryFailure::registeredFiles, named(files.name, pid));
    }
  }
  auto result = inventory.augment(std::move(identities), represented, *before, deadline, stop, withoutFiles);
  if (!result) return failWith(CleanupInventoryFailure::regionRead);
  attempt.identities = std::move(result);
  return attempt;
}

std::optional<Identities> openFiles(const OpenFilesSources& sources, std::stop_token stop) {
  const Clock::Instant deadline = sources.now() + kCheckTime;
  const auto fail = [&](CleanupInventoryFailure failure, const std::string& detail) {
    static const Log log("cleanup-inventory");
    log.error("Open-file verification unavailable: " + std::string(rawValue(failure)) +
              (detail.empty() ? "" : " (" + detail + ")"));
    return std::optional<Identities>();
  };
  if (stop.stop_requested()) return fail(CleanupInventoryFailure::cancelled, {});
  if (sources.now() >= deadline) return fail(CleanupInventoryFailure::deadline, {});
  auto first = openFileAttempt(sources, deadline, kMaximumRegions, stop);
  if (stop.stop_requested()) return fail(CleanupInventoryFailure::cancelled, {});
  if (sources.now() >= deadline) return fail(CleanupInventoryFailure::deadline, {});
  if (first.regionsRead > kMaximumRegions) return fail(CleanupInventoryFailure::regionLimit, {});
  if (first.identities) return first.identities;
  if (first.failure != CleanupInventoryFailure::processesChanged) return fail(first.failure, first.detail);
  if (first.regionsRead == kMaximumRegions) return fail(CleanupInventoryFailure::regionLimit, {});
  const long long remaining = kMaximumRegions - first.regionsRead;
  auto second = openFileAttempt(sources, deadline, remaining, stop);
  if (stop.stop_requested()) return fail(CleanupInventoryFailure::cancelled, {});
  if (sources.now() >= deadline) return fail(CleanupInventoryFailure::deadline, {});
  if (second.regionsRead < 0 || second.regionsRead > remaining) return fail(CleanupInventoryFailure::regionLimit, {});
  if (second.identities) return second.identities;
  return fail(second.failure, second.detail);
}

std::optional<Identities> openFiles(std::stop_token stop) {
  return openFiles(OpenFilesSources::forUser(UserID::effective(), kMaximumRegions), stop);
}

}  // namespace vesk::CleanupActivity
