/*
 * Measures one folder tree in slices and turns the outcome into a history sample. start() builds a
 * TreeWalk whose constructor opens the root; step() then advances the worker until it delivers a
 * result, and interrupt() forces one. All of these paths meet in `ended_`: while it is empty the
 * worker's session is open, and once it is set the session is over and samples come from the
 * stored figures alone.
 */
#include "Core/DiskHistory/DiskHistoryFolderWalk.h"

#include <utility>

#include "Core/Storage/StorageMeasurementWorker.h"
#include "Platform/Dates.h"

namespace vesk {
namespace {

using Status = DiskHistoryMeasurementStatus;

// There is no default label, so a compiler can warn about a new status; a value outside the four
// falls through to unavailable.
Status statusOf(StorageOverviewStatus status) {
  switch (status) {
    case StorageOverviewStatus::complete: return Status::complete;
    case StorageOverviewStatus::partial: return Status::partial;
    case StorageOverviewStatus::missing: return Status::missing;
    case StorageOverviewStatus::unavailable: break;
  }
  return Status::unavailable;
}

// Puts the history's own limits in place of the worker's defaults.
StorageMeasurementWorker::Limits historyLimits() {
  StorageMeasurementWorker::Limits limits;
  limits.maximumEntriesPerStep = DiskHistoryFolderWalk::kSliceEntries;
  limits.stepBudget = DiskHistoryFolderWalk::kSliceTime;
  limits.maximumDepth = DiskHistoryFolderWalk::kDepthLimit;
  limits.maximumLinkedIdentities = DiskHistoryFolderWalk::kLinkedFileLimit;
  limits.maximumAge = std::chrono::seconds(static_cast<long long>(DiskHistoryFolderWalk::kAgeLimit));
  limits.maximumEntriesPerWalk = DiskHistoryFolderWalk::kEntryLimit;
  limits.linksMakePartial = false;
  limits.countsFoldersNotEntered = true;
  return limits;
}

// The walk of one folder tree through the storage measurement worker, which holds it as its
// one session.
class TreeWalk final : public DiskHistoryFolderWalk {
 public:
  TreeWalk(const StorageOverviewLocation& location, std::string volumeID, std::uint64_t device, double startedAt,
           ContinuousClock clock)
      : DiskHistoryFolderWalk(location, std::move(volumeID), startedAt), worker_(std::move(clock), historyLimits()) {
    // No session is opened here, so there is none to cancel.
    if (location.url.empty()) {
      ended_ = Ended{Status::missing, 0, 0};
      return;
    }
    const auto update = worker_.begin(kSession, location, Dates::fromSecondsSince2001(startedAt), {});
    // The inode is noted before end(), which cancels the session it is read from.
    if (const auto root = worker_.rootIdentity()) rootInode_ = root->inode;
    if (update.result) {
      end(update);
    } else if (worker_.rootIdentity()->device != device) {
      // The folder lies on another volume than the one sampled.
      worker_.cancel(kSession);
      // The figures are zero and the inode is cleared below, so nothing of the foreign folder
      // reaches the sample, not even its root id.
      ended_ = Ended{Status::unavailable, 0, 0};
      rootInode_ = 0;
    }
  }

  // If the worker throws on a stop request, `ended_` is still empty and the next call carries on
  // with the same session.
  std::optional<DiskHistoryFolderSample> step(double now, std::stop_token stop) override {
    if (!ended_) {
      // A clock set back before the start ends the walk as surely as old age does. At exactly
      // 21,600 seconds a slice still runs; just beyond that the walk is interrupted.
      if (now < startedAt() || now > startedAt() + kAgeLimit) return interrupt(now);
      const auto update = worker_.step(kSession, StorageMeasurementPace::unpaced, Dates::fromSecondsSince2001(now), stop);
      if (!update.result) return std::nullopt;
      end(update);
    }
    return finalSample(now);
  }

  // After the end this repeats the stored figures under the new date and leaves the worker alone.
  DiskHistoryFolderSample interrupt(double now) override {
    if (!ended_) end(worker_.interrupt(kSession, Dates::fromSecondsSince2001(now)));
    return finalSample(now);
  }

 private:
  static constexpr const char* kSession = "disk-history";
  struct Ended {
    Status status;
    std::uint64_t bytes;
    std::int64_t entries;
  };

  // Call it only with an update that carries a result, which is read unchecked. The figures are
  // copied before the session is cancelled.
  void end(const StorageMeasurementUpdate& update) {
    ended_ = Ended{statusOf(update.result->status), update.result->allocatedBytes, update.result->entryCount};
    // The ended walk keeps only its figures: its folders are closed.
    worker_.cancel(kSession);
  }

  // Requires `ended_` to be set.
  DiskHistoryFolderSample finalSample(double now) const {
    return sample(ended_->status, ended_->bytes, ended_->entries, rootInode_, now);
  }

  StorageMeasurementWorker worker_;
  std::optional<Ended> ended_;
  // 0 means that no root is known.
  std::uint64_t rootInode_ = 0;
};

}  // namespace

DiskHistoryFolderWalk::DiskHistoryFolderWalk(StorageOverviewLocation location, std::string volumeID, double startedAt)
    : location_(std::move(location)), volumeID_(std::move(volumeID)), startedAt_(startedAt) {}

// The walk returned may already have ended, for a missing folder say; the caller learns this from
// the first step().
std::unique_ptr<DiskHistoryFolderWalk> DiskHistoryFolderWalk::start(const StorageOverviewLocation& location,
                                                                    std::string volumeID, std::uint64_t device,
                                                                    double startedAt, ContinuousClock clock) {
  return std::make_unique<TreeWalk>(location, std::move(volumeID), device, startedAt, std::move(clock));
}

DiskHistoryFolderSample DiskHistoryFolderWalk::sample(DiskHistoryMeasurementStatus status, std::uint64_t bytes,
                                                      std::int64_t entries, std::uint64_t rootInode, double now) const {
  // Inode 1234 becomes "1234" and 0 becomes "unavailable".
  return {now, volumeID_, location_.id, rootInode == 0 ? "unavailable" : std::to_string(rootInode), bytes, status, entries};
}

}  // namespace vesk
