#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Core/DiskHistory/DiskHistoryFolderWalk.h"
#include "Core/DiskHistory/DiskHistoryStore.h"
#include "Core/DiskHistory/DiskHistoryTick.h"
#include "Core/DiskHistory/DiskHistoryVolumeReading.h"
#include "Core/Storage/StorageOverviewLocation.h"
#include "Platform/Clock.h"

namespace vesk {

// Owns the disk growth history while the app runs and does all its slow work: loads the
// archive, keeps the whole history in memory, records volume and folder samples on a schedule,
// saves after every change, merges its unsaved samples into the file when another writer got
// there first, and reserves rapid-loss alerts in the file before they are shown. Every
// operation reports a DiskHistoryTick and none throws.
//
// Not thread-safe: the monitor runs every call, one at a time, on its own serial queue
// ("app.halvendrik.Vesk.disk-history"). Dates are seconds since 2001; pacing uses the injected
// continuous clock, so changes of the wall clock neither speed it up nor stop it. `stop` is the
// calling task's cancellation.
class DiskHistoryWorker {
 public:
  using VolumeReader = std::function<std::optional<DiskHistoryVolumeReading>(const std::filesystem::path&, double)>;
  using WalkStarter = std::function<std::unique_ptr<DiskHistoryFolderWalk>(
      const StorageOverviewLocation&, const std::string& volumeID, std::uint64_t device, double startedAt)>;

  struct Dependencies {
    std::shared_ptr<DiskHistoryStore> store;
    std::filesystem::path volumeURL;                 // a folder on the volume to sample (the home)
    std::vector<StorageOverviewLocation> locations;  // the folders to measure
    std::function<Clock::Instant()> clock;           // the continuous clock
    VolumeReader volumeReader;
    WalkStarter startWalk;

    // The archive at DiskHistoryStore::livePath(), the home volume of the storage overview,
    // liveLocations(), CLOCK_BOOTTIME, the volume reading and the folder walk.
    static Dependencies forThisMachine();
  };

  static constexpr std::chrono::seconds kReadRetry{300};       // after a failure, before a first success
  static constexpr double kRetentionInterval = 86'400;
  static constexpr std::chrono::seconds kVolumeInterval{300};
  static constexpr std::chrono::seconds kFolderInterval{30};
  static constexpr double kRemeasureInterval = 86'400;         // a folder is measured once a day
  static constexpr int kUnknownRank = 99;

  explicit DiskHistoryWorker(Dependencies dependencies);

  // The storage overview's folders: a cloud drive's local copies have no folder on Linux and are
  // not watched.
  static std::vector<StorageOverviewLocation> liveLocations();
  // A location's place in the measuring order; unknown ids come after every known one.
  static int rank(std::string_view locationID);

  // Reads the archive again now and reports the current results.
  DiskHistoryTick load(double now, std::stop_token stop = {});
  // The periodic step: at most one volume reading (every 300 s) and, when `allowFolders`, at
  // most one slice of one folder walk (every 30 s), each folder once a day; then a save.
  DiskHistoryTick tick(double now, bool allowFolders, std::stop_token stop = {});
  // Ends a walk in progress with its partial sample and saves; none before the first load.
  std::optional<DiskHistoryTick> pauseFolders(double now);
  // Writes `now` as the alert date when the history shows a rapid loss and reports the
  // reservation; only a successful save makes one.
  DiskHistoryTick reserveAlert(double now, std::stop_token stop = {});
  // Puts the alert date of the reservation made at `at` back to `previous`, unless another
  // reservation or a read has replaced it.
  DiskHistoryTick releaseAlertReservation(double at, std::optional<double> previous);

  const std::vector<StorageOverviewLocation>& locations() const { return locations_; }

 private:
  // An alert-date release not saved yet: the reserved date and what goes back in its place.
  struct AlertRelease {
    double reserved = 0;
    std::optional<double> previous;
  };

  void refreshArchive(double now, bool forceRetry);
  void adopt(const DiskHistoryStoreArchive& archive, double now);
  bool persist(double now);
  void recordFailure(std::optional<DiskHistoryStoreFailure> failure, double now);
  // The archive read again after a lost race; none, with the failure recorded, when it cannot be.
  std::optional<DiskHistoryStoreArchive> reread(double now);
  bool interruptWalk(double now);
  void record(const DiskHistoryVolumeSample& sample, double now);
  void record(const DiskHistoryFolderSample& sample, double now);
  // A save with the expectation of the last known version; `failure` is none for an error
  // that is not the store's.
  struct SaveOutcome {
    bool saved = false;
    std::optional<DiskHistoryStoreFailure> failure;
  };
  SaveOutcome trySave(const DiskHistoryState& state);
  std::optional<StorageOverviewLocation> nextLocation(std::string_view volumeID, double now) const;
  DiskHistoryTick snapshot(bool didSampleVolume, std::optional<DiskHistoryAlertReservation> reservation) const;
  bool hasPendingWork() const;

  std::shared_ptr<DiskHistoryStore> store_;
  std::filesystem::path volumeURL_;
  std::vector<StorageOverviewLocation> locations_;
  VolumeReader volumeReader_;
  WalkStarter startWalk_;
  std::function<Clock::Instant()> clock_;

  DiskHistoryState state_;
  DiskHistoryState pending_;  // samples recorded since the last successful save
  std::optional<AlertRelease> pendingAlert_;
  std::optional<DiskHistoryStoreRevision> archiveRevision_;
  bool loaded_ = false;
  std::optional<Clock::Instant> lastLoadAttempt_;
  std::optional<double> lastRetentionCheck_;
  std::optional<DiskHistoryStoreFailure> loadFailure_;
  DiskHistoryCapacityStatus capacityStatus_ = DiskHistoryCapacityStatus::waiting;
  std::optional<double> lastCapacityAttempt_;
  std::optional<Clock::Instant> lastVolumeCheck_;
  std::optional<Clock::Instant> lastFolderStep_;
  std::optional<DiskHistoryVolumeReading> volume_;
  std::unique_ptr<DiskHistoryFolderWalk> walk_;
  bool persistenceFailed_ = false;
};

}  // namespace vesk
