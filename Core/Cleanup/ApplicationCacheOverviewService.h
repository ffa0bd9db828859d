#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Cleanup/ApplicationCacheOverview.h"
#include "Core/Cleanup/CleanupCacheLayout.h"
#include "Core/Storage/StorageOverviewLocation.h"
#include "Platform/Clock.h"

namespace vesk {

// How much space the caches of known applications take, per application: each cache folder is
// measured quickly by a measurement worker of its own at the slow pace, under an entry limit,
// a time limit per folder and one for the whole overview.
struct ApplicationCacheOverviewService {
  struct Target {
    std::string applicationName;
    StorageOverviewLocation location;
    bool operator==(const Target&) const = default;
  };
  // Waits `duration`; throws ProcessRunner::CancellationError as soon as `stop` is requested.
  using Pause = std::function<void(std::chrono::nanoseconds duration, std::stop_token stop)>;

  std::vector<Target> targets;
  int64_t maximumEntriesPerLocation = 20000;
  std::chrono::nanoseconds perLocationBudget = std::chrono::milliseconds(750);
  std::chrono::nanoseconds overallBudget = std::chrono::seconds(8);
  std::function<Clock::Instant()> clock;  // the continuous clock
  std::chrono::nanoseconds cooldown = std::chrono::milliseconds(50);
  Pause pause;                         // the rest between two slices of one folder
  std::function<Clock::Date()> now;    // the wall clock, for the worker's end dates

  // Targets from the layouts in order, each folder once: an application's "Cache", "Code Cache"
  // and "GPUCache"; a browser's whole cache folder. Each folder is opened from the longest of
  // `anchors` that holds it (the first one when none does, which the worker refuses). The
  // clocks and the pause are the system's.
  ApplicationCacheOverviewService(const std::vector<CleanupCacheLayout>& layouts,
                                  const std::vector<std::filesystem::path>& anchors);
  // The cleanup engine's layouts of this user, anchored where the cleanup engine anchors them.
  static ApplicationCacheOverviewService live();

  // Blocking; run it off the main thread. Throws ProcessRunner::CancellationError when `stop`
  // is requested (checked before each folder, after each measurement and during the pauses),
  // and returns no partial overview then.
  ApplicationCacheOverview scan(std::stop_token stop = {}) const;
};

}  // namespace vesk
