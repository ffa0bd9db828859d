#pragma once
#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Cleanup/ApplicationCacheOverview.h"
#include "Core/Cleanup/ApplicationCacheOverviewService.h"
#include "Core/Cleanup/CleanupResult.h"
#include "Core/Cleanup/CleanupScan.h"
#include "Core/Cleanup/CleanupService.h"
#include "Core/Storage/ICloudEvictionOutcome.h"
#include "Core/Storage/ICloudEvictionService.h"
#include "Core/Storage/ICloudLocalCandidate.h"
#include "Core/Storage/ICloudStorageService.h"
#include "Core/Storage/ICloudStorageSummary.h"
#include "Core/Storage/StorageOverview.h"
#include "Core/Storage/StorageOverviewLocation.h"
#include "Core/Storage/StorageOverviewService.h"
#include "Platform/Clock.h"
#include "Platform/Uuid.h"
#include "PlatformUI/BackgroundWork.h"

namespace vesk {

class StorageMeasurementController;

// The state of the cleanup window: one analysis (the cleanup preview, then the disk usage,
// cloud-drive and application-cache analyses side by side), the user's selection and its
// confirmation, the move to the Trash and its result, detailed measurements of single folders
// and the removal of one cloud-drive download. It persists nothing and selects nothing by
// itself. Operations whose preconditions do not hold change nothing. Main thread only; the
// work runs on queues of its own and comes back here.
class CleanupModel final : public QObject {
  Q_OBJECT
 public:
  enum class Phase { idle, scanning, ready, cleaning, finished };

  // A move to the Trash the user asked for and has not confirmed yet.
  struct Confirmation {
    std::set<Uuid> ids;
    std::uint64_t bytes = 0;  // their estimated sizes when asked, for the question's text
    bool operator==(const Confirmation&) const = default;
  };

  // What the model runs. Each side analysis may be missing, which switches it off; the
  // functions are called off the main thread and must stop early when their token fires.
  struct Dependencies {
    std::function<CleanupScan(std::stop_token)> scan;  // the cleanup preview; required
    std::function<CleanupResult(const CleanupScan&, const std::set<Uuid>&, std::stop_token)> clean;  // required
    std::function<StorageOverview(std::stop_token)> storageScan;
    std::vector<StorageOverviewLocation> storageLocations;  // what storageScan measures
    std::function<ICloudStorageSummary(std::stop_token)> iCloudScan;
    std::function<ICloudEvictionOutcome(const ICloudLocalCandidate&, std::stop_token)> evict;
    std::function<ApplicationCacheOverview(std::stop_token)> applicationCacheScan;
    std::vector<ApplicationCacheOverviewService::Target> applicationCacheTargets;  // what it measures
    StorageMeasurementController* storageMeasurement = nullptr;                    // required; outlives the model

    // The analyses of these services; an absent service switches its analysis off, and so does
    // a cloud drive without a folder.
    static Dependencies of(CleanupService service, std::optional<StorageOverviewService> storage,
                           std::optional<ICloudStorageService> iCloud, std::optional<ICloudEvictionService> eviction,
                           std::optional<ApplicationCacheOverviewService> applicationCaches,
                           StorageMeasurementController& storageMeasurement);
    // This user's services.
    static Dependencies forThisMachine(StorageMeasurementController& storageMeasurement,
                                       std::shared_ptr<MoveLock> moveLock);
  };

  explicit CleanupModel(Dependencies dependencies, QObject* parent = nullptr);
  ~CleanupModel() override;

  Phase phase() const { return phase_; }
  const std::optional<StorageOverview>& storage() const { return storage_; }
  const std::optional<ApplicationCacheOverview>& applicationCaches() const { return applicationCaches_; }
  bool applicationCachesUnavailable() const { return applicationCachesUnavailable_; }
  const std::optional<ICloudStorageSummary>& iCloud() const { return iCloud_; }
  bool storageUnavailable() const { return storageUnavailable_; }
  bool iCloudUnavailable() const { return iCloudUnavailable_; }
  // Whether a cloud drive is analysed at all: without one its section is not shown.
  bool hasCloudDrive() const { return static_cast<bool>(deps_.iCloudScan); }
  const std::optional<ICloudLocalCandidate>& iCloudConfirmation() const { return iCloudConfirmation_; }
  bool iCloudActionInProgress() const { return iCloudActionInProgress_; }
  const std::optional<ICloudEvictionOutcome>& iCloudOutcome() const { return iCloudOutcome_; }
  const std::set<std::filesystem::path>& requestedICloudURLs() const { return requestedICloudURLs_; }
  const std::optional<CleanupScan>& scan() const { return scan_; }
  const std::optional<CleanupResult>& result() const { return result_; }
  const std::optional<Confirmation>& confirmation() const { return confirmation_; }
  const std::optional<std::string>& error() const { return error_; }
  StorageMeasurementController& storageMeasurement() const { return *deps_.storageMeasurement; }
  const std::map<std::string, Clock::Date>& storageMeasurementDates() const { return storageMeasurementDates_; }
  const std::set<Uuid>& selectedIDs() const { return selectedIDs_; }

  // The views' writes. A new selection always drops the pending confirmation, even when it
  // equals the old one; the confirmations may only be cleared (their "Cancel").
  void setSelectedIDs(std::set<Uuid> ids);
  void clearConfirmation();
  void clearICloudConfirmation();

  // An analysis, a move, a removal or a detailed measurement runs (or the measurement is paused).
  bool isBusy() const;
  // A move to the Trash or a removal of a download runs: the window may not close, nor the app quit.
  bool isMoving() const { return phase_ == Phase::cleaning || iCloudActionInProgress_; }
  // The ticked candidates of the current scan that are not protected, in the scan's order.
  std::vector<CleanupCandidate> selectedCandidates() const;
  // Their estimated sizes added up, saturating.
  std::uint64_t selectedBytes() const;

  // Starts an analysis; the phase tells when it has ended.
  void analyze();
  void requestConfirmation();
  // Moves the confirmed candidates to the Trash; the phase tells when it has ended.
  void cleanConfirmed();
  // Cancels a running analysis (it ends idle, without a message) and stops a detailed measurement.
  void cancel();

  // Detailed measurement of one disk usage row or one application-cache row, by row id.
  void startStorageMeasurement(const std::string& id);
  void startApplicationCacheMeasurement(const std::string& id);
  bool canRequestICloudEviction(const ICloudLocalCandidate& candidate) const;
  void requestICloudEviction(const ICloudLocalCandidate& candidate);
  // Removes the confirmed download; iCloudActionInProgress tells when it has ended.
  void evictConfirmedICloudCopy();

 signals:
  // Any published field changed (or a result field was assigned).
  void changed();

 private:
  struct Analysis;
  struct AnalysisOutcome;

  template <class T>
  void assign(T& field, T value);
  template <class T>
  void replace(T& field, T value);
  void finishAnalysis(AnalysisOutcome outcome);
  // Starts a detailed measurement of `location`; `apply` puts its row into the overview it
  // belongs to and says whether that overview is still there.
  void measure(const StorageOverviewLocation& location,
               std::function<bool(CleanupModel&, const StorageOverviewRow&)> apply);

  Dependencies deps_;
  Phase phase_ = Phase::idle;
  std::optional<StorageOverview> storage_;
  std::optional<ApplicationCacheOverview> applicationCaches_;
  bool applicationCachesUnavailable_ = false;
  std::optional<ICloudStorageSummary> iCloud_;
  bool storageUnavailable_ = false;
  bool iCloudUnavailable_ = false;
  std::optional<ICloudLocalCandidate> iCloudConfirmation_;
  bool iCloudActionInProgress_ = false;
  std::optional<ICloudEvictionOutcome> iCloudOutcome_;
  std::set<std::filesystem::path> requestedICloudURLs_;
  std::optional<CleanupScan> scan_;
  std::optional<CleanupResult> result_;
  std::optional<Confirmation> confirmation_;
  std::optional<std::string> error_;
  std::map<std::string, Clock::Date> storageMeasurementDates_;
  std::set<Uuid> selectedIDs_;
  std::optional<BackgroundWork::Handle> analysis_;
  // Declared last, so they are joined first. The side analyses fork from the analysis queue,
  // which is therefore joined before them.
  BackgroundWork sideAnalyses_{"app.halvendrik.Vesk.cleanup-side-analyses", 3};
  BackgroundWork analysisQueue_{"app.halvendrik.Vesk.cleanup-analysis"};
  BackgroundWork moves_{"app.halvendrik.Vesk.cleanup-move"};
};

}  // namespace vesk
