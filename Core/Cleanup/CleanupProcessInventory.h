#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_set>

#include "Core/Cleanup/CleanupInventoryFailure.h"
#include "Platform/Clock.h"
#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/Cleanup/CleanupMappedRegions.h"
#include "Platform/Cleanup/CleanupProcessState.h"

namespace vesk {

// The user's processes with the identity of each, and the files they map, with proof that no
// process started, ended and was replaced, or restarted while it was read. Whatever it cannot
// prove completely it reports as a failure and answers nothing. Every source is replaceable.
struct CleanupProcessInventory {
  using Snapshot = std::map<std::int32_t, CleanupProcessSnapshot>;
  using Identities = std::unordered_set<CleanupIdentity>;

  std::uint32_t uid = 0;
  std::function<std::optional<std::vector<std::int32_t>>()> processIDs;
  std::function<CleanupProcessState(std::int32_t)> processState;
  std::function<CleanupMappedRegions(std::int32_t)> mappedRegions;
  std::function<Clock::Instant()> now;
  long long maximumRegions = 0;
  // The failure, with the process it concerns where there is one.
  std::function<void(CleanupInventoryFailure, std::optional<std::int32_t> pid)> reportFailure;
  std::function<void(long long)> didReadRegions;

  // This user's inventory over /proc, on the continuous clock, reports ignored.
  static CleanupProcessInventory forUser(std::uint32_t uid, long long maximumRegions);

  std::optional<Snapshot> snapshot(Clock::Instant deadline, std::stop_token stop) const;
  // `identities` extended by every file-backed region of every process; nothing when a live
  // process is missing from `represented`, or anything changed since `before`.
  // The regions of the processes in `hidden` are not read: the kernel does not show them to us.
  std::optional<Identities> augment(Identities identities, const std::set<std::int32_t>& represented,
                                    const Snapshot& before, Clock::Instant deadline, std::stop_token stop,
                                    const std::set<std::int32_t>& hidden = {}) const;
  // Every process of `first` is in `second` with an equal snapshot.
  static bool covered(const Snapshot& first, const Snapshot& second);

 private:
  void fail(CleanupInventoryFailure failure, std::optional<std::int32_t> pid = std::nullopt) const;
};

}  // namespace vesk
