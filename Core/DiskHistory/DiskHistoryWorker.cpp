// Loading, merging and saving the history.
#include "Core/DiskHistory/DiskHistoryWorker.h"

#include <algorithm>
#include <utility>

namespace vesk {

// New samples go into both the full history and a pending set, and a successful save of the full
// history empties the pending set. When another writer has changed the file, the archive is read
// again, the pending samples are merged into it and the save is tried once more. A load must
// succeed before anything is saved, because it supplies the revision that the save expects.
// Failures are kept as state for the tick to report, and they end a folder walk in progress.
DiskHistoryWorker::DiskHistoryWorker(Dependencies dependencies)
    : store_(std::move(dependencies.store)),
      volumeURL_(std::move(dependencies.volumeURL)),
      locations_(std::move(dependencies.locations)),
      volumeReader_(std::move(dependencies.volumeReader)),
      startWalk_(std::move(dependencies.startWalk)),
      clock_(std::move(dependencies.clock)) {
  // Locations of equal rank, such as several unknown ids, keep the order they were given in.
  std::stable_sort(locations_.begin(), locations_.end(),
                   [](const StorageOverviewLocation& a, const StorageOverviewLocation& b) { return rank(a.id) < rank(b.id); });
}

DiskHistoryTick DiskHistoryWorker::snapshot(bool didSampleVolume, std::optional<DiskHistoryAlertReservation> reservation) const {
  DiskHistoryTick tick;
  tick.state = state_;
  if (walk_) tick.measuringLocationID = walk_->location().id;
  tick.persistenceFailed = persistenceFailed_;
  tick.didSampleVolume = didSampleVolume;
  tick.loadFailure = loadFailure_;
  tick.capacityStatus = capacityStatus_;
  tick.lastCapacityAttempt = lastCapacityAttempt_;
  tick.alertReservation = std::move(reservation);
  return tick;
}

// An unsaved alert release counts too, since it changes the archive without adding a sample.
bool DiskHistoryWorker::hasPendingWork() const {
  return !pending_.volumeSamples.empty() || !pending_.folderSamples.empty() || pendingAlert_.has_value();
}

// The copy in `pending_` is what survives when `state_` is rebuilt from a newer archive.
void DiskHistoryWorker::record(const DiskHistoryVolumeSample& sample, double now) {
  for (DiskHistoryState* history : {&state_, &pending_}) {
    if (history->schemaVersion != DiskHistoryState::kSchemaVersion) continue;
    history->volumeSamples.push_back(sample);
    history->normalize(now);
  }
}

void DiskHistoryWorker::record(const DiskHistoryFolderSample& sample, double now) {
  for (DiskHistoryState* history : {&state_, &pending_}) {
    if (history->schemaVersion != DiskHistoryState::kSchemaVersion) continue;
    history->folderSamples.push_back(sample);
    history->normalize(now);
  }
}

DiskHistoryTick DiskHistoryWorker::load(double now, std::stop_token stop) {
  if (!stop.stop_requested()) refreshArchive(now, true);
  return snapshot(false, std::nullopt);
}

void DiskHistoryWorker::refreshArchive(double now, bool forceRetry) {
  if (loaded_ && !forceRetry && !loadFailure_ && !persistenceFailed_) {
    // The retention pass, at most once a day.
    if (lastRetentionCheck_ && now >= *lastRetentionCheck_ && now - *lastRetentionCheck_ < kRetentionInterval) return;
    // A wall clock set back also leads here: with the last check at 100,000 and `now` at 90,000
    // the pass runs and restarts the day from 90,000.
    lastRetentionCheck_ = now;
    const DiskHistoryState before = state_;
    pending_.normalize(now);
    state_.normalize(now);
    if (!(state_ == before)) persist(now);
    return;
  }
  if (!forceRetry && lastLoadAttempt_ && clock_() - *lastLoadAttempt_ < kReadRetry) return;
  // Set before the read, so a failed read also starts the 300-second wait.
  lastLoadAttempt_ = clock_();
  DiskHistoryStoreArchive archive;
  try {
    archive = store_->readArchive(now);
  } catch (const std::exception& error) {
    const auto* failure = dynamic_cast<const DiskHistoryStoreError*>(&error);
    loadFailure_ = failure ? failure->failure() : DiskHistoryStoreFailure::unreadable;
    // The partial sample of the walk lands in `pending_` and is merged once a later read succeeds.
    interruptWalk(now);
    pending_.normalize(now);
    state_.normalize(now);
    return;
  }
  adopt(archive, now);
  // With nothing pruned and nothing pending, memory matches the file, so an earlier save failure
  // no longer matters.
  if (archive.wasPruned || hasPendingWork()) persist(now);
  else persistenceFailed_ = false;
}

// Starts from the archive and not from `state_`, whose saved samples are already in the file and
// would be added twice. `pending_` is kept, because only a successful save may clear it.
void DiskHistoryWorker::adopt(const DiskHistoryStoreArchive& archive, double now) {
  pending_.normalize(now);
  DiskHistoryState merged = archive.state;
  merged.volumeSamples.insert(merged.volumeSamples.end(), pending_.volumeSamples.begin(), pending_.volumeSamples.end());
  merged.folderSamples.insert(merged.folderSamples.end(), pending_.folderSamples.begin(), pending_.folderSamples.end());
  // A release is applied again only over its own reservation.
  if (pendingAlert_ && merged.lastAlertDate == pendingAlert_->reserved) merged.lastAlertDate = pendingAlert_->previous;
  merged.normalize(now);
  state_ = std::move(merged);
  // The revision moves together with the merged state, so the next save replaces exactly the
  // version that was merged.
  archiveRevision_ = archive.revision;
  loaded_ = true;
  lastRetentionCheck_ = now;
  loadFailure_.reset();
}

DiskHistoryWorker::SaveOutcome DiskHistoryWorker::trySave(const DiskHistoryState& state) {
  try {
    // A throwing save leaves the old revision in place. Without a revision the save expects that
    // no file exists.
    archiveRevision_ = store_->save(state, archiveRevision_ ? DiskHistoryStoreExpectation::matching(*archiveRevision_)
                                                            : DiskHistoryStoreExpectation::absent());
    return {true, std::nullopt};
  } catch (const DiskHistoryStoreError& error) {
    return {false, error.failure()};
  } catch (const std::exception&) {
    return {false, std::nullopt};
  }
}

bool DiskHistoryWorker::persist(double now) {
  // Before a first successful load the file's contents are unknown; the samples wait in
  // `pending_`.
  if (!loaded_) {
    persistenceFailed_ = true;
    return false;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    const SaveOutcome outcome = trySave(state_);
    if (outcome.saved) {
      pending_ = DiskHistoryState{};
      pendingAlert_.reset();
      persistenceFailed_ = false;
      loadFailure_.reset();
      return true;
    }
    if (attempt == 0 && outcome.failure == DiskHistoryStoreFailure::changed) {
      // Another writer saved meanwhile: keep its samples and add ours.
      const auto archive = reread(now);
      // `reread` has already recorded the failure.
      if (!archive) return false;
      adopt(*archive, now);
      continue;
    }
    recordFailure(outcome.failure, now);
    return false;
  }
  return false;
}

std::optional<DiskHistoryStoreArchive> DiskHistoryWorker::reread(double now) {
  try {
    return store_->readArchive(now);
  } catch (const DiskHistoryStoreError& error) {
    recordFailure(error.failure(), now);
  } catch (const std::exception&) {
    recordFailure(std::nullopt, now);
  }
  return std::nullopt;
}

void DiskHistoryWorker::recordFailure(std::optional<DiskHistoryStoreFailure> failure, double now) {
  persistenceFailed_ = true;
  // A held lock or a refused stage keeps the history usable: samples go on being recorded.
  if (failure == DiskHistoryStoreFailure::writeUnavailable) failure.reset();
  loadFailure_ = failure;
  // With `persistenceFailed_` set, an unforced refresh skips its shortcut and reads the archive
  // again once 300 seconds have passed.
  lastLoadAttempt_ = clock_();
  interruptWalk(now);
}

// Changes memory only; the result tells the caller whether there is a new sample to save.
bool DiskHistoryWorker::interruptWalk(double now) {
  if (!walk_) return false;
  const DiskHistoryFolderSample sample = walk_->interrupt(now);
  walk_.reset();
  record(sample, now);
  return true;
}

std::optional<DiskHistoryTick> DiskHistoryWorker::pauseFolders(double now) {
  // A failed load counts as well, since the attempt is noted before the read.
  if (!lastLoadAttempt_) return std::nullopt;
  if (interruptWalk(now)) persist(now);
  return snapshot(false, std::nullopt);
}

}  // namespace vesk
