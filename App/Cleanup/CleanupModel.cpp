/*
 * Holds the state of the cleanup window and runs its slow work in the background: an analysis, a
 * move to the Trash, a download removal or a folder measurement, with isBusy() guarding the start
 * of each. analyze() clears the old state and finishAnalysis() stores the new one. A move or
 * removal takes two steps: a request stores a confirmation, and the confirmed call checks it
 * against the current state before the work starts. Visible state is set through assign() and
 * replace(), which emit changed().
 */
#include "App/Cleanup/CleanupModel.h"

#include <QPointer>
#include <utility>

#include "App/Storage/StorageMeasurementController.h"
#include "Core/Cleanup/CleanupService.h"
#include "Core/Storage/ICloudEvictionService.h"
#include "Core/Storage/ICloudStorageService.h"
#include "Core/Storage/StorageBlocks.h"
#include "Core/Storage/StorageOverviewService.h"
#include "Platform/Cleanup/CleanupFailure.h"
#include "Platform/Log.h"
#include "Platform/ProcessRunner.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

// Made on first use. C++ makes this initialisation thread-safe, which matters because the analysis
// logs from its worker as well.
const Log& cleanupLog() {
  static const Log instance("cleanup-window");
  return instance;
}

// One side analysis as a task of the fork: a missing one does nothing, a failed one is left
// out, and the cleanup preview still stands.
template <class Result>
std::function<void(std::stop_token)> sideAnalysis(const std::function<Result(std::stop_token)>& scan,
                                                  std::optional<Result>& into) {
  // The task refers to the caller's callback and result slot and does not copy them, so both must
  // live until the task has ended.
  return [&scan, &into](std::stop_token stop) {
    if (!scan) return;
    try {
      into = scan(stop);
    } catch (const std::exception& error) {
      // An exception after a stop request is taken for the cancellation and not logged. After a
      // failure `into` stays empty, from which finishAnalysis() derives the unavailable flag.
      if (!stop.stop_requested()) cleanupLog().notice(std::string("A side analysis failed: ") + error.what());
    }
  };
}

}  // namespace

// The product of one analysis.
struct CleanupModel::Analysis {
  // The one part an analysis cannot do without; the three below stay empty when their scan is
  // absent or fails.
  CleanupScan scan;
  std::optional<StorageOverview> storage;
  std::optional<ApplicationCacheOverview> applicationCaches;
  std::optional<ICloudStorageSummary> iCloud;
};

// How an analysis ended: its product, cancelled, or failed (neither).
struct CleanupModel::AnalysisOutcome {
  std::optional<Analysis> analysis;
  bool cancelled = false;
};

CleanupModel::Dependencies CleanupModel::Dependencies::of(
    CleanupService service, std::optional<StorageOverviewService> storage, std::optional<ICloudStorageService> iCloud,
    std::optional<ICloudEvictionService> eviction, std::optional<ApplicationCacheOverviewService> applicationCaches,
    StorageMeasurementController& storageMeasurement) {
  Dependencies deps;
  // One engine behind both scan and clean. It is shared because analyze() copies the whole
  // Dependencies into its work.
  auto engine = std::make_shared<const CleanupService>(std::move(service));
  deps.scan = [engine](std::stop_token stop) { return engine->scan(std::nullopt, stop); };
  deps.clean = [engine](const CleanupScan& scan, const std::set<Uuid>& ids, std::stop_token stop) {
    return engine->clean(scan, ids, std::nullopt, stop);
  };
  if (storage) {
    // Copied before the service is moved into the callback; the other way round it would read a
    // moved-from object.
    deps.storageLocations = storage->locations;
    deps.storageScan = [overview = std::move(*storage)](std::stop_token stop) { return overview.scan(stop); };
  }
  // A cloud drive without a folder (every Linux machine) has nothing to analyse or remove: no
  // cloud side at all, and so no section for it.
  if (iCloud && iCloud->rootURL.empty()) {
    // Has to happen before the two moves below, so that neither callback is set. Without them no
    // removal can be requested, and the empty result does not count as unavailable.
    iCloud.reset();
    eviction.reset();
  }
  if (iCloud) deps.iCloudScan = [scanner = std::move(*iCloud)](std::stop_token stop) { return scanner.scan(stop); };
  if (eviction) {
    deps.evict = [remover = std::move(*eviction)](const ICloudLocalCandidate& candidate, std::stop_token stop) {
      return remover.evict(candidate, stop);
    };
  }
  if (applicationCaches) {
    // Taken before the move, like the storage locations. startApplicationCacheMeasurement() looks
    // its folder up in this list.
    deps.applicationCacheTargets = applicationCaches->targets;
    deps.applicationCacheScan = [caches = std::move(*applicationCaches)](std::stop_token stop) {
      return caches.scan(stop);
    };
  }
  // Borrowed, not owned: the controller must outlive the model, which uses the pointer without a
  // null check.
  deps.storageMeasurement = &storageMeasurement;
  return deps;
}

CleanupModel::Dependencies CleanupModel::Dependencies::forThisMachine(
    StorageMeasurementController& storageMeasurement, std::shared_ptr<MoveLock> moveLock) {
  return of(CleanupService::forThisMachine(std::move(moveLock)), StorageOverviewService::live(), ICloudStorageService::live(),
            ICloudEvictionService::live(), ApplicationCacheOverviewService::live(), storageMeasurement);
}

CleanupModel::CleanupModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  // A measurement starting or ending changes isBusy.
  connect(deps_.storageMeasurement, &StorageMeasurementController::measuringChanged, this, &CleanupModel::changed);
}

CleanupModel::~CleanupModel() = default;

// Stores `value` and tells the views only when it differs.
template <class T>
void CleanupModel::assign(T& field, T value) {
  if (field == value) return;
  field = std::move(value);
  emit changed();
}

// Stores `value` and tells the views in any case (the analyses' and the move's results).
template <class T>
void CleanupModel::replace(T& field, T value) {
  field = std::move(value);
  emit changed();
}

// Withdraws a pending confirmation even when the ids are the same, so a confirmation does not
// survive a new selection.
void CleanupModel::setSelectedIDs(std::set<Uuid> ids) {
  assign(selectedIDs_, std::move(ids));
  replace(confirmation_, std::optional<Confirmation>());
}

void CleanupModel::clearConfirmation() { replace(confirmation_, std::optional<Confirmation>()); }

void CleanupModel::clearICloudConfirmation() { replace(iCloudConfirmation_, std::optional<ICloudLocalCandidate>()); }

// The measurement's state is asked from the controller, so one started there by another caller
// also blocks the work here.
bool CleanupModel::isBusy() const {
  return phase_ == Phase::scanning || phase_ == Phase::cleaning || iCloudActionInProgress_ ||
         deps_.storageMeasurement->isMeasuring();
}

std::vector<CleanupCandidate> CleanupModel::selectedCandidates() const {
  std::vector<CleanupCandidate> selected;
  if (!scan_) return selected;
  // A protected candidate is left out even if its id is selected, so it reaches neither the
  // confirmation nor the move. Selected ids that the scan does not list drop out too.
  for (const CleanupCandidate& candidate : scan_->candidates) {
    if (!candidate.protectionReason && selectedIDs_.contains(candidate.id)) selected.push_back(candidate);
  }
  return selected;
}

std::uint64_t CleanupModel::selectedBytes() const {
  std::uint64_t total = 0;
  for (const CleanupCandidate& candidate : selectedCandidates()) {
    // Saturates like the engine's own sums: a wrapped total would understate the move.
    total = StorageBlocks::saturatingAdd(total, candidate.estimatedBytes);
  }
  return total;
}

void CleanupModel::analyze() {
  if (isBusy()) return;
  // Set before the fields are cleared: each step below may emit changed(), and the views should
  // already find the model busy.
  assign(phase_, Phase::scanning);
  setSelectedIDs({});
  replace(confirmation_, std::optional<Confirmation>());
  replace(iCloudConfirmation_, std::optional<ICloudLocalCandidate>());
  replace(iCloudOutcome_, std::optional<ICloudEvictionOutcome>());
  assign(requestedICloudURLs_, {});
  replace(scan_, std::optional<CleanupScan>());
  replace(storage_, std::optional<StorageOverview>());
  replace(applicationCaches_, std::optional<ApplicationCacheOverview>());
  assign(applicationCachesUnavailable_, false);
  replace(iCloud_, std::optional<ICloudStorageSummary>());
  assign(storageUnavailable_, false);
  assign(iCloudUnavailable_, false);
  replace(result_, std::optional<CleanupResult>());
  assign(error_, std::optional<std::string>());
  assign(storageMeasurementDates_, {});
  deps_.storageMeasurement->clearOutcome();

  // The work has its own copy of the callbacks but reaches sideAnalyses_ by pointer, so that
  // member must exist for as long as the work runs, even after cancel() has let go of the handle.
  auto work = [deps = deps_, side = &sideAnalyses_](std::stop_token stop) -> AnalysisOutcome {
    try {
      // Runs before the side analyses and outside their error handling: if it throws, they do not
      // start and the whole analysis ends without a product.
      Analysis analysis{deps.scan(stop), {}, {}, {}};
      side->runAll({sideAnalysis(deps.storageScan, analysis.storage), sideAnalysis(deps.iCloudScan, analysis.iCloud),
                    sideAnalysis(deps.applicationCacheScan, analysis.applicationCaches)},
                   stop);
      // The side analyses swallow their exceptions, those caused by a stop included. Without this
      // test a cancelled run would come back as a finished one with parts left out.
      if (stop.stop_requested()) return {std::nullopt, true};
      return {std::move(analysis), false};
    } catch (const CleanupCancelled&) {
      return {std::nullopt, true};
    } catch (const ProcessRunner::CancellationError&) {
      return {std::nullopt, true};
    } catch (const std::exception& error) {
      // With a stop requested, any other standard exception counts as the cancellation too, so no
      // error is shown.
      if (stop.stop_requested()) return {std::nullopt, true};
      cleanupLog().error(std::string("The analysis failed: ") + error.what());
      return {};
    }
  };
  analysis_ = analysisQueue_.run(this, std::move(work),
                                 [this](AnalysisOutcome outcome) { finishAnalysis(std::move(outcome)); });
}

void CleanupModel::finishAnalysis(AnalysisOutcome outcome) {
  // Emptied first, so that a cancel() called in answer to the signals below finds no analysis to
  // stop.
  analysis_.reset();
  if (outcome.analysis) {
    Analysis& analysis = *outcome.analysis;
    replace(scan_, std::optional<CleanupScan>(std::move(analysis.scan)));
    replace(storage_, std::move(analysis.storage));
    replace(applicationCaches_, std::move(analysis.applicationCaches));
    // Unavailable means that there is a scan but it gave nothing. It reads the field stored just
    // above, so it must follow it.
    assign(applicationCachesUnavailable_, deps_.applicationCacheScan && !applicationCaches_);
    replace(iCloud_, std::move(analysis.iCloud));
    assign(storageUnavailable_, deps_.storageScan && !storage_);
    assign(iCloudUnavailable_, deps_.iCloudScan && !iCloud_);
    // Set last: the model stays busy until all results are in place, and only the ready phase lets
    // a move be requested.
    assign(phase_, Phase::ready);
    return;
  }
  // Only a failure leaves a text; a cancelled run goes back to idle silently.
  if (!outcome.cancelled)
    assign(error_, std::optional<std::string>(localized("Analysis could not finish. No files were moved.")));
  assign(phase_, Phase::idle);
}

void CleanupModel::requestConfirmation() {
  // The phase is tested as well because idle and finished are not busy either, yet have no scan to
  // choose from.
  if (isBusy() || phase_ != Phase::ready) return;
  const auto selected = selectedCandidates();
  if (selected.empty()) return;
  // Only one question is pending at a time; requestICloudEviction() withdraws this one in turn.
  replace(iCloudConfirmation_, std::optional<ICloudLocalCandidate>());
  Confirmation confirmation;
  for (const CleanupCandidate& candidate : selected) confirmation.ids.insert(candidate.id);
  confirmation.bytes = selectedBytes();
  replace(confirmation_, std::optional<Confirmation>(std::move(confirmation)));
}

void CleanupModel::cleanConfirmed() {
  if (isBusy() || phase_ != Phase::ready || !scan_ || !confirmation_ || confirmation_->ids.empty()) return;
  std::set<Uuid> current;
  for (const CleanupCandidate& candidate : selectedCandidates()) current.insert(candidate.id);
  // The move goes ahead only for exactly the set that was confirmed. If A and B were confirmed and
  // only A is still selected, nothing moves.
  if (confirmation_->ids != current) return;
  // A copy, because the next line destroys the confirmation that holds the set.
  const std::set<Uuid> ids = confirmation_->ids;
  replace(confirmation_, std::optional<Confirmation>());
  assign(phase_, Phase::cleaning);
  // The move is never cancelled from here; its token fires only when the model itself goes
  // (the application quits), which the quit guard holds off while a move runs.
  moves_.run(
      this, [clean = deps_.clean, scan = *scan_, ids](std::stop_token stop) { return clean(scan, ids, stop); },
      [this](CleanupResult result) {
        replace(result_, std::optional<CleanupResult>(std::move(result)));
        // The scan describes the files as they were before the move, so another move needs a new
        // analysis.
        replace(scan_, std::optional<CleanupScan>());
        setSelectedIDs({});
        assign(phase_, Phase::finished);
      });
}

// Goes back to idle at once, without waiting for the worker to notice the stop. A running move or
// removal is not touched.
void CleanupModel::cancel() {
  if (analysis_) {
    analysis_->cancel();
    analysis_.reset();
    assign(phase_, Phase::idle);
  }
  deps_.storageMeasurement->cancel();
}

// The id only selects: it must match a row on show and then a known location with the same folder,
// and that location is what gets measured.
void CleanupModel::startStorageMeasurement(const std::string& id) {
  if (isBusy() || !storage_ || !deps_.storageScan) return;
  const StorageOverviewRow* row = nullptr;
  for (const StorageOverviewRow& candidate : storage_->rows) {
    if (candidate.id == id) {
      row = &candidate;
      break;
    }
  }
  if (!row || row->status == StorageOverviewStatus::missing) return;
  const StorageOverviewLocation* location = nullptr;
  for (const StorageOverviewLocation& candidate : deps_.storageLocations) {
    // Normalised as text only, so "/a/./b" equals "/a/b", while symbolic links are not followed.
    if (candidate.id == id && candidate.url.lexically_normal() == row->url.lexically_normal()) {
      location = &candidate;
      break;
    }
  }
  if (!location) return;
  // Takes the model as a parameter and does not capture `this`, because measure() first checks
  // that the model still exists.
  measure(*location, [](CleanupModel& model, const StorageOverviewRow& measured) {
    // False tells measure() that there was no overview to update, so no date is kept either.
    if (!model.storage_) return false;
    StorageOverview overview = *model.storage_;
    for (StorageOverviewRow& shown : overview.rows) {
      if (shown.id == measured.id && shown.url.lexically_normal() == measured.url.lexically_normal()) shown = measured;
    }
    model.replace(model.storage_, std::optional<StorageOverview>(std::move(overview)));
    return true;
  });
}

void CleanupModel::startApplicationCacheMeasurement(const std::string& id) {
  if (isBusy() || !applicationCaches_ || !deps_.applicationCacheScan) return;
  const StorageOverviewRow* row = nullptr;
  for (const ApplicationCacheGroup& group : applicationCaches_->groups) {
    for (const StorageOverviewRow& candidate : group.rows) {
      // Testing `row` keeps the first match, as a break would leave only the inner loop.
      if (!row && candidate.id == id) row = &candidate;
    }
  }
  if (!row || row->status == StorageOverviewStatus::missing) return;
  const StorageOverviewLocation* location = nullptr;
  for (const auto& target : deps_.applicationCacheTargets) {
    // Compared as they stand: the targets are the very locations the overview measured.
    if (target.location.id == id && target.location.url == row->url) {
      location = &target.location;
      break;
    }
  }
  if (!location) return;
  measure(*location, [](CleanupModel& model, const StorageOverviewRow& measured) {
    if (!model.applicationCaches_) return false;
    model.replace(model.applicationCaches_,
                  std::optional<ApplicationCacheOverview>(model.applicationCaches_->replacing(measured)));
    return true;
  });
}

void CleanupModel::measure(const StorageOverviewLocation& location,
                           std::function<bool(CleanupModel&, const StorageOverviewRow&)> apply) {
  // Starting a measurement withdraws both pending questions, so they have to be asked again
  // afterwards.
  replace(confirmation_, std::optional<Confirmation>());
  replace(iCloudConfirmation_, std::optional<ICloudLocalCandidate>());
  // The controller outlives the model, so its callback may come when the model is already gone;
  // the QPointer is null then.
  QPointer<CleanupModel> self(this);
  deps_.storageMeasurement->start(
      location, [self, apply = std::move(apply)](const StorageOverviewRow& measured, Clock::Date finished) {
        // The date is kept whether or not a row had the measured id; without an overview, nothing is.
        if (!self || !apply(*self, measured)) return;
        // Changed in a copy, so that assign() can compare it with the old map and emit changed().
        auto dates = self->storageMeasurementDates_;
        dates[measured.id] = finished;
        self->assign(self->storageMeasurementDates_, std::move(dates));
      });
}

bool CleanupModel::canRequestICloudEviction(const ICloudLocalCandidate& candidate) const {
  // Finished is allowed beside ready: a move drops the scan but keeps the iCloud list, so its
  // entries can still be removed.
  if (isBusy() || (phase_ != Phase::ready && phase_ != Phase::finished) || !deps_.evict) return false;
  // A URL already requested is refused until the next analysis clears the set.
  if (!candidate.snapshot || requestedICloudURLs_.contains(candidate.url) || !iCloud_) return false;
  for (const ICloudLocalCandidate& listed : iCloud_->candidates) {
    if (listed.url == candidate.url) return true;
  }
  return false;
}

void CleanupModel::requestICloudEviction(const ICloudLocalCandidate& candidate) {
  if (!iCloud_) return;
  for (const ICloudLocalCandidate& listed : iCloud_->candidates) {
    if (listed.url != candidate.url) continue;
    // Tests the listed entry, since the caller's copy may hold a snapshot that the list's entry
    // lacks.
    if (!canRequestICloudEviction(listed)) return;
    replace(confirmation_, std::optional<Confirmation>());
    // The model's own entry, not the caller's copy.
    replace(iCloudConfirmation_, std::optional<ICloudLocalCandidate>(listed));
    return;
  }
}

void CleanupModel::evictConfirmedICloudCopy() {
  // Asked again because the state may have changed since the question was put.
  if (!iCloudConfirmation_ || !canRequestICloudEviction(*iCloudConfirmation_) || !deps_.evict) return;
  const ICloudLocalCandidate candidate = *iCloudConfirmation_;
  replace(iCloudConfirmation_, std::optional<ICloudLocalCandidate>());
  // A flag and not a phase, so the phase is still ready or finished when the removal ends.
  assign(iCloudActionInProgress_, true);
  replace(iCloudOutcome_, std::optional<ICloudEvictionOutcome>());
  moves_.run(
      this, [evict = deps_.evict, candidate](std::stop_token stop) { return evict(candidate, stop); },
      [this, url = candidate.url](ICloudEvictionOutcome outcome) {
        assign(iCloudActionInProgress_, false);
        // Read before the outcome is moved away on the next line.
        const bool requested = outcome.status == ICloudEvictionOutcome::Status::requested;
        replace(iCloudOutcome_, std::optional<ICloudEvictionOutcome>(std::move(outcome)));
        // Only a request that went through bars the URL; after another outcome it can be asked for
        // again.
        if (requested) {
          auto urls = requestedICloudURLs_;
          urls.insert(url);
          assign(requestedICloudURLs_, std::move(urls));
        }
      });
}

}  // namespace vesk
