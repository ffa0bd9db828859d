#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Core/Storage/StorageMeasurementPace.h"
#include "Core/Storage/StorageMeasurementUpdate.h"
#include "Core/Storage/StorageOverviewLocation.h"
#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/Clock.h"

namespace vesk {

// Measures one folder tree in small resumable slices: it never follows a symbolic link, never
// leaves the folder's volume and never opens a regular file. Between slices the walk keeps its
// folders open; before it resumes it proves they are still the ones it opened.
//
// Holds at most one walk. Not thread-safe: its user runs every call on one serial queue of its
// own (BackgroundWork labelled "app.halvendrik.Vesk.storage-measurement"); each call lowers
// the calling thread to the idle I/O class and restores it before returning. `begin` and `step`
// throw CancellationError when `stop` is requested (the walk stays resumable) and `step` also
// when the session has no walk.
class StorageMeasurementWorker {
 public:
  struct Limits {
    int maximumEntriesPerStep = 1000;
    std::chrono::nanoseconds stepBudget = std::chrono::milliseconds(20);  // negative counts as 0
    int maximumDepth = 64;  // the deepest folder opened; the measured folder is depth 0
    std::size_t maximumLinkedIdentities = 65536;
    std::chrono::nanoseconds maximumAge = std::chrono::hours(6);  // negative counts as 0
    // Entries of one walk; reaching it ends the walk partial (entryLimit). None: no limit.
    std::optional<int64_t> maximumEntriesPerWalk;
    // Whether a symbolic link inside makes the walk partial (excludedLinkOrMount).
    bool linksMakePartial = true;
    // Whether a folder's own blocks count also when it is not entered (depth, unreadable).
    bool countsFoldersNotEntered = false;
  };
  // The continuous clock (CLOCK_BOOTTIME): deadlines and the age limit.
  using ContinuousClock = std::function<Clock::Instant()>;

  StorageMeasurementWorker(ContinuousClock clock, Limits limits);
  virtual ~StorageMeasurementWorker();
  StorageMeasurementWorker(const StorageMeasurementWorker&) = delete;
  StorageMeasurementWorker& operator=(const StorageMeasurementWorker&) = delete;

  // Starts the walk of `location` for the session, or reports the session's walk if it exists;
  // a walk of another session is dropped first. `now` stamps a walk that ends at once.
  virtual StorageMeasurementUpdate begin(const std::string& sessionID, const StorageOverviewLocation& location,
                                         Clock::Date now, std::stop_token stop);
  // One slice at `pace`; the final update again once the walk has ended.
  virtual StorageMeasurementUpdate step(const std::string& sessionID, StorageMeasurementPace pace, Clock::Date now,
                                        std::stop_token stop);
  // Drops the walk when it belongs to the session (closing its folders); otherwise nothing.
  virtual void cancel(const std::string& sessionID);
  // Ends the session's walk at once: partial with what it counted, unavailable when its folders
  // no longer prove out; an ended walk reports its final update again. Throws CancellationError
  // when the session has no walk.
  StorageMeasurementUpdate interrupt(const std::string& sessionID, Clock::Date now);
  // The measured folder's device and inode once the walk has opened it.
  std::optional<CleanupIdentity> rootIdentity() const;

  const Limits& limits() const { return limits_; }

 private:
  struct Walk;
  ContinuousClock clock_;
  Limits limits_;
  std::unique_ptr<Walk> walk_;
};

}  // namespace vesk
