#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Storage/StorageOverview.h"
#include "Core/Storage/StorageOverviewLocation.h"
#include "Platform/Clock.h"

namespace vesk {

// Tells quickly where the space of the home volume goes: the volume's totals and a bounded
// walk of each standard folder that never follows a symbolic link, never leaves the folder's
// volume and counts no file twice (a file reached from two locations counts in the first).
struct StorageOverviewService {
  std::filesystem::path volumeURL;  // a folder on the volume; also the default anchor
  std::vector<StorageOverviewLocation> locations;
  int64_t maximumEntriesPerLocation = 100000;
  double perLocationTimeBudget = 4.0;  // seconds
  double overallTimeBudget = 45.0;     // seconds
  std::function<Clock::Instant()> clock;  // monotonic

  // The totals could not be read; `code` is the errno value.
  struct VolumeError : std::runtime_error {
    explicit VolumeError(int errorCode);
    int code;
  };

  // The standard configuration for this user: the home folder with links resolved, the XDG
  // cache, state and user folders (the videos under the id "movies"). Application bundles and
  // developer data have no folder on Linux and no row.
  static StorageOverviewService live();

  // Blocking. Throws CancellationError when `stop` is requested (checked before each location
  // and each folder read) and VolumeError when the totals cannot be read; every other problem
  // is the status of its row.
  StorageOverview scan(std::stop_token stop = {}) const;
};

}  // namespace vesk
