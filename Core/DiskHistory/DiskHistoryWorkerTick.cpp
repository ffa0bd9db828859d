// The sampling schedule: the periodic tick and the choice of the next folder.
#include <algorithm>
#include <array>

#include "Core/DiskHistory/DiskHistoryWorker.h"
#include "Core/Storage/StorageOverviewService.h"
#include "Core/Text/CanonicalText.h"
#include "Platform/ProcessRunner.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

// The order folders are measured in when they are equally due.
constexpr std::array<std::string_view, 12> kPriority{
    "logs", "downloads", "desktop", "movies", "music", "pictures", "userApplications",
    "icloud", "caches", "documents", "developer", "applications",
};

// Another volume, capacity or none at all: the walk under way belongs to the old reading.
bool sameVolume(const std::optional<DiskHistoryVolumeReading>& a, const std::optional<DiskHistoryVolumeReading>& b) {
  // Past this line both readings are present or both are absent, so testing a alone is enough
  // before b is dereferenced, and two absent readings count as the same volume.
  if (a.has_value() != b.has_value()) return false;
  return !a || (CanonicalText::equal(a->sample.volumeID, b->sample.volumeID) && a->sample.totalBytes == b->sample.totalBytes);
}

}  // namespace

DiskHistoryWorker::Dependencies DiskHistoryWorker::Dependencies::forThisMachine() {
  Dependencies deps;
  deps.store = std::make_shared<DiskHistoryStore>(DiskHistoryStore::livePath());
  StorageOverviewService overview = StorageOverviewService::live();
  deps.volumeURL = std::move(overview.volumeURL);
  deps.locations = std::move(overview.locations);
  // This clock times the gaps between volume checks and folder steps, while the separate now given
  // to tick dates the samples.
  deps.clock = [] { return SystemClock().continuous(); };
  deps.volumeReader = [](const std::filesystem::path& location, double now) {
    return DiskHistoryVolumeReading::read(location, now);
  };
  // The clock is captured by copy because deps is a local that is returned, and a reference to it
  // could dangle.
  deps.startWalk = [clock = deps.clock](const StorageOverviewLocation& location, const std::string& volumeID,
                                        std::uint64_t device, double startedAt) {
    return DiskHistoryFolderWalk::start(location, volumeID, device, startedAt, clock);
  };
  return deps;
}

std::vector<StorageOverviewLocation> DiskHistoryWorker::liveLocations() {
  return StorageOverviewService::live().locations;
}

int DiskHistoryWorker::rank(std::string_view locationID) {
  // A lower rank comes first: "logs" gives 0 and "applications" gives 11.
  const auto found = std::find(kPriority.begin(), kPriority.end(), locationID);
  return found == kPriority.end() ? kUnknownRank : static_cast<int>(found - kPriority.begin());
}

std::optional<StorageOverviewLocation> DiskHistoryWorker::nextLocation(std::string_view volumeID, double now) const {
  const StorageOverviewLocation* best = nullptr;
  std::optional<double> bestDate;  // none: never measured, older than any date
  for (const StorageOverviewLocation& location : locations_) {
    std::optional<double> newest;
    // The search runs from the back and stops at the first match, so it relies on folderSamples
    // being kept oldest first.
    for (auto it = state_.folderSamples.rbegin(); it != state_.folderSamples.rend(); ++it) {
      if (CanonicalText::equal(it->volumeID, volumeID) && CanonicalText::equal(it->locationID, location.id)) {
        newest = it->date;
        break;
      }
    }
    if (newest && now - *newest < kRemeasureInterval) continue;
    // The comparison is strict, so the earlier entry of locations_ wins a tie. With due dates 300,
    // 100, none, 100 the choice moves from the first to the second to the third, and nothing
    // replaces a folder that was never measured.
    const bool older = !best || (bestDate && (!newest || *newest < *bestDate));
    if (older) {
      best = &location;
      bestDate = newest;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

DiskHistoryTick DiskHistoryWorker::tick(double now, bool allowFolders, std::stop_token stop) {
  bool needsSave = false;
  bool sampled = false;
  auto finish = [&] {
    // The flags are captured by reference, so finish sees their values at the moment it is called
    // and writes only if something changed.
    if (needsSave) persist(now);
    return snapshot(sampled, std::nullopt);
  };
  if (stop.stop_requested()) return snapshot(false, std::nullopt);
  refreshArchive(now, false);
  if (!loaded_ || loadFailure_ || stop.stop_requested()) return snapshot(false, std::nullopt);
  const Clock::Instant instant = clock_();

  if (!lastVolumeCheck_ || instant - *lastVolumeCheck_ >= kVolumeInterval) {
    // Set before the read, so a volume that can't be read is also left alone for a full interval.
    lastVolumeCheck_ = instant;
    lastCapacityAttempt_ = now;
    std::optional<DiskHistoryVolumeReading> reading = volumeReader_(volumeURL_, now);
    capacityStatus_ = reading ? DiskHistoryCapacityStatus::ready : DiskHistoryCapacityStatus::unavailable;
    // This has to run while volume_ still holds the old reading. A walk left open across a change
    // of volume would yield a sample for the wrong one.
    if (!sameVolume(reading, volume_)) needsSave = interruptWalk(now);
    volume_ = std::move(reading);
    if (volume_) {
      record(volume_->sample, now);
      needsSave = true;
      sampled = true;
    }
  }

  // A now earlier than the walk's start means the time was set back; such a walk is dropped like
  // one past its age limit.
  if (walk_ && (now < walk_->startedAt() || now > walk_->startedAt() + DiskHistoryFolderWalk::kAgeLimit) &&
      interruptWalk(now)) {
    needsSave = true;
    if (!allowFolders) return finish();
  }
  // Held back: a walk under way stays open and goes on at a later tick.
  if (!allowFolders) return finish();

  if (persistenceFailed_ || !volume_ || stop.stop_requested()) return finish();
  if (lastFolderStep_ && instant - *lastFolderStep_ < kFolderInterval) return finish();
  // Set before a folder is chosen, so a tick that finds none due also waits out the interval.
  lastFolderStep_ = instant;
  if (!walk_) {
    const auto location = nextLocation(volume_->sample.volumeID, now);
    if (!location) return finish();
    walk_ = startWalk_(*location, volume_->sample.volumeID, volume_->device, now);
  }
  std::optional<DiskHistoryFolderSample> sample;
  try {
    // One step may not finish the folder. No sample then means that walk_ stays in place and the
    // next allowed tick carries on with it.
    sample = walk_->step(now, stop);
  } catch (const ProcessRunner::CancellationError&) {
    if (interruptWalk(now)) needsSave = true;
    return finish();
  }
  if (!sample) return finish();
  walk_.reset();
  record(*sample, now);
  // Saves directly instead of through finish, which also covers a volume sample recorded earlier
  // in this tick.
  persist(now);
  return snapshot(sampled, std::nullopt);
}

}  // namespace vesk
