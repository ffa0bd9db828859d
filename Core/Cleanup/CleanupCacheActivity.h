#pragma once
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Cleanup/CleanupProcessInventory.h"

namespace vesk {

// Whether an application that owns a cache runs. Errs on the safe side: unless it proves within
// half a second that no process of the user is one of the application's, the answer is "runs".
// On Linux a process's identity is its executable's name (exe, else the first word of its
// command line); application identifiers map to executable names through the cache-layout table.
struct CleanupCacheActivity {
  CleanupProcessInventory inventory;
  // The executable name of a process; nothing when it cannot be read.
  std::function<std::optional<std::string>(std::int32_t pid)> identity;
  std::function<Clock::Instant()> clock;
  // A cheap first answer from the desktop's list of running applications; Linux has none.
  std::function<bool(const std::vector<std::string>& applicationIDs)> desktopRunning;
  // The executable names of the applications with these identifiers.
  std::function<std::vector<std::string>(const std::vector<std::string>& applicationIDs)> executablesFor;

  static CleanupCacheActivity forThisUser();

  bool isRunning(const std::vector<std::string>& applicationIDs, std::stop_token stop = {}) const;
};

}  // namespace vesk
