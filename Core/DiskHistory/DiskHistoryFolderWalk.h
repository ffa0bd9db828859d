#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Core/DiskHistory/DiskHistoryFolderSample.h"
#include "Core/Storage/StorageOverviewLocation.h"
#include "Platform/Clock.h"

namespace vesk {

// One measurement of a watched folder's allocated size, advanced one short slice per call so a
// large tree is measured over many calls; it ends with one folder sample. The walk is the
// storage measurement's (anchored opening from "/", no link followed, the folders it holds
// proved unchanged at every slice, the idle I/O class while it works) with the history's
// limits: 40 ms or 1,000 entries a slice, 250,000 entries, 4,096 hard-linked files, 64 levels
// and 6 hours. It keeps to the volume reading's device: a folder on another device is
// unavailable. Links inside are counted as entries without bytes and do not make it partial.
// Not thread-safe: the history worker uses it from its queue.
class DiskHistoryFolderWalk {
 public:
  static constexpr std::chrono::milliseconds kSliceTime{40};
  static constexpr int kSliceEntries = 1'000;
  static constexpr std::int64_t kEntryLimit = 250'000;
  static constexpr std::size_t kLinkedFileLimit = 4'096;
  static constexpr int kDepthLimit = 64;
  static constexpr double kAgeLimit = 21'600;  // seconds from startedAt

  using ContinuousClock = std::function<Clock::Instant()>;

  virtual ~DiskHistoryFolderWalk() = default;
  DiskHistoryFolderWalk(const DiskHistoryFolderWalk&) = delete;
  DiskHistoryFolderWalk& operator=(const DiskHistoryFolderWalk&) = delete;

  // Starts the walk of `location` under the volume sample `volumeID` on `device`, opening its
  // root at once; `startedAt` is now, in seconds since 2001. A location without a folder ends at
  // once as missing.
  static std::unique_ptr<DiskHistoryFolderWalk> start(const StorageOverviewLocation& location, std::string volumeID,
                                                      std::uint64_t device, double startedAt, ContinuousClock clock);

  const StorageOverviewLocation& location() const { return location_; }
  double startedAt() const { return startedAt_; }

  // One slice: nothing while the walk goes on; its sample once it has ended, and again, dated
  // `now`, at every later call. A walk whose start lies more than 6 hours back, or ahead of
  // `now`, ends partial. Throws CancellationError when `stop` is requested; the walk stays.
  virtual std::optional<DiskHistoryFolderSample> step(double now, std::stop_token stop) = 0;
  // Ends the walk at once: partial with what it counted, unavailable when the folders it holds
  // no longer prove out.
  virtual DiskHistoryFolderSample interrupt(double now) = 0;

 protected:
  DiskHistoryFolderWalk(StorageOverviewLocation location, std::string volumeID, double startedAt);
  // The sample of an ended walk; `rootInode` 0 gives the root id "unavailable".
  DiskHistoryFolderSample sample(DiskHistoryMeasurementStatus status, std::uint64_t bytes, std::int64_t entries,
                                 std::uint64_t rootInode, double now) const;

 private:
  StorageOverviewLocation location_;
  std::string volumeID_;
  double startedAt_ = 0;
};

}  // namespace vesk
