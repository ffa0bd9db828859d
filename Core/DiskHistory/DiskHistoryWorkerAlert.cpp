// Reserving a rapid-loss alert in the archive before it is shown, and handing it back.
#include "Core/DiskHistory/DiskHistoryWorker.h"

namespace vesk {

// The alert date is written to the file before the reservation is reported, so an alert rests on a
// saved date. A fresh read comes first, and a save that loses to another writer leads to a merge
// and a new decision. A release puts the earlier date back only while the reserved one still
// stands.
DiskHistoryTick DiskHistoryWorker::reserveAlert(double now, std::stop_token stop) {
  const auto giveUp = [this] { return snapshot(false, std::nullopt); };
  if (stop.stop_requested()) return giveUp();
  refreshArchive(now, true);
  if (!loaded_ || loadFailure_ || persistenceFailed_) return giveUp();
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (state_.volumeSamples.empty()) return giveUp();
    const auto comparison = state_.rapidLoss(now, state_.volumeSamples.back().volumeID);
    if (!comparison) return giveUp();
    const std::optional<double> previous = state_.lastAlertDate;
    // Working on a copy keeps the new alert date out of `state_` when the save fails.
    DiskHistoryState candidate = state_;
    candidate.lastAlertDate = now;
    const SaveOutcome outcome = trySave(candidate);
    if (outcome.saved) {
      state_ = std::move(candidate);
      // The saved candidate already held every pending sample.
      pending_ = DiskHistoryState{};
      pendingAlert_.reset();
      persistenceFailed_ = false;
      loadFailure_.reset();
      return snapshot(false, DiskHistoryAlertReservation{*comparison, previous});
    }
    if (attempt > 0 || outcome.failure != DiskHistoryStoreFailure::changed) {
      recordFailure(outcome.failure, now);
      return giveUp();
    }
    // Another writer saved in between, perhaps its own reservation: decide again on the merge.
    const auto archive = reread(now);
    if (!archive) return giveUp();
    adopt(*archive, now);
    // The merge may bring another writer's alert date, which rules out a second alert.
    if (state_.volumeSamples.empty() || !state_.rapidLoss(now, state_.volumeSamples.back().volumeID)) {
      if (archive->wasPruned || hasPendingWork()) persist(now);
      return giveUp();
    }
  }
  return giveUp();
}

DiskHistoryTick DiskHistoryWorker::releaseAlertReservation(double at, std::optional<double> previous) {
  if (state_.lastAlertDate == at) {
    pendingAlert_ = AlertRelease{at, previous};
    state_.lastAlertDate = previous;
    // If this save fails, `pendingAlert_` stays and `adopt` applies the release after a later
    // read.
    persist(at);
  }
  return snapshot(false, std::nullopt);
}

}  // namespace vesk
