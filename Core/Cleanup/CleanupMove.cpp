/*
 * Moves selected items of a preview to the Trash and reports an outcome for each. clean reserves
 * the paths, then refuses items that are outdated, protected, misplaced or in use before it calls
 * moveValidated. That method proves the item unchanged and idle in its place, renames it into a
 * staging folder, proves it again there and hands it to the Trash. A failure after staging begins
 * first tries to put the item back, and the exception type tells clean whether that worked.
 */
#include "Core/Cleanup/CleanupMove.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "Core/Cleanup/CleanupActivity.h"
#include "Core/Cleanup/CleanupAnalysis.h"
#include "Core/Cleanup/CleanupNames.h"
#include "Core/Cleanup/CleanupProjectMarkerReader.h"
#include "Core/Cleanup/CleanupRecoveryError.h"
#include "Platform/Cleanup/CleanupLeases.h"
#include "Platform/Cleanup/CleanupStaging.h"
#include "Platform/Log.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

// Fifteen minutes, with the limit itself still allowed.
constexpr auto kPreviewLifetime = std::chrono::seconds(900);
// Looked at between items, not inside one: an item begun after 119 seconds still runs on under its
// own budget.
constexpr auto kRunLimit = std::chrono::seconds(120);
// The search for an item renamed inside its staging folder.
constexpr long long kRecoveryEntries = 10000;
constexpr auto kRecoveryTime = std::chrono::seconds(2);

const Log& log() {
  static const Log instance("cleanup-move");
  return instance;
}

// Whatever the user is shown, the log says what really failed and at which step.
std::string causeOf(const std::exception_ptr& failure) {
  // An exception_ptr gives access to its exception only by throwing it again. What is not a
  // std::exception falls through to the fixed text.
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
  }
  return "an unknown error";
}

[[noreturn]] void fail(CleanupFailure failure) { throw CleanupError(failure); }

// Thrown for a preview-only item, to carry the candidate's own reason to the handler in clean;
// CleanupError carries only a failure code.
struct ProtectedItem {
  std::string reason;
};

// A failure behind the staging rename after which the item went back to its place; the text is
// the failure's.
struct PutBack : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A log with a second hard link is refused, since its data would stay on the disk under the other
// name. Build data, updates and caches must be whole folders.
bool acceptsKind(CleanupCategory category, const FileStamp& stamp) {
  switch (category) {
    case CleanupCategory::temporary: return true;
    case CleanupCategory::logs: return stamp.isRegularFile() && stamp.links == 1;
    default: return stamp.isDirectory();
  }
}

// Our own leases hold their files open too; where a lease is held, it is the stronger proof.
bool anyIn(const std::map<std::string, FileStamp>& stamps, const CleanupOpenFiles::Identities& active,
           const std::optional<CleanupLeases>& leases = std::nullopt) {
  // Compares file identities, not paths, so a file opened under another name is found too.
  return std::any_of(stamps.begin(), stamps.end(), [&](const auto& entry) {
    const auto& identity = entry.second.identity;
    return active.contains(identity) && !(leases && leases->covers(identity));
  });
}

// Maps are sorted by key, so walking both side by side is enough. The size test has to come first,
// because std::equal does not know where b ends.
bool sameKeys(const std::map<std::string, FileStamp>& a, const std::map<std::string, FileStamp>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.first == y.first; });
}

// Equal, except that the item's own status-change time moves with the rename.
bool equalAfterRename(const std::map<std::string, FileStamp>& moved, const std::map<std::string, FileStamp>& snapshot) {
  // With equal key sets, at(key) below finds an entry for each key.
  if (!sameKeys(moved, snapshot)) return false;
  for (const auto& [key, stamp] : moved) {
    FileStamp expected = snapshot.at(key);
    // The empty key is the item itself. A file inside, such as "a/b", must keep its time, because
    // renaming the folder above does not touch it.
    if (key.empty()) expected.changed = stamp.changed;
    if (stamp != expected) return false;
  }
  return true;
}

std::string movedText() { return localized("Moved to Trash"); }
std::string trashFailedText() {
  return localized("Could not move to Trash. The item has been kept; check permissions and try again.");
}
std::string recoveryText() {
  return localized(
      "The item could not be returned to its original location. Your data is kept at the recovery location shown "
      "below.");
}

}  // namespace

CleanupMove::CleanupMove(const CleanupService& service, std::stop_token stop)
    : service_(service), stop_(std::move(stop)) {}

// A negative age means that the clock was set back after the preview, and it is refused like an
// old one. An age of 900 seconds passes, 901 does not.
bool CleanupMove::isCurrent(Dates::Date createdAt, Dates::Date now) {
  const auto age = now - createdAt;
  return age >= Dates::Date::duration::zero() && age <= kPreviewLifetime;
}

// Judges the candidate by its path and category alone, without reading the disk, so that only
// places the category stands for can be moved.
bool CleanupMove::isAllowed(const CleanupCandidate& candidate) const {
  // Later steps open and check the parent but report the url to the Trash, so the two must
  // describe the same place.
  if (candidate.url.parent_path() != candidate.parent) return false;
  const std::string name = candidate.url.filename().string();
  switch (candidate.category) {
    case CleanupCategory::xcode: {
      static const std::set<std::string> kFolders = {"Build", "Index.noindex", "Index", "Logs"};
      // The item must lie exactly two levels below the derived data folder: derivedData/App/Build
      // passes, derivedData/Build does not.
      return candidate.parent.parent_path() == service_.derivedData && kFolders.contains(name);
    }
    case CleanupCategory::updates:
      return candidate.parent == service_.temporary && CleanupNames::isUpdateDirectory(name);
    case CleanupCategory::caches:
      return std::any_of(service_.cacheLayouts.begin(), service_.cacheLayouts.end(),
                         [&](const auto& layout) { return layout.owns(candidate.url); });
    case CleanupCategory::logs: {
      if (!service_.logRoot || !CleanupNames::isLogName(name)) return false;
      // Comparing component by component keeps a sibling such as "Logs2" from passing as a folder
      // inside "Logs".
      const auto root = CleanupFiles::components(*service_.logRoot);
      const auto parent = CleanupFiles::components(candidate.parent);
      // The size test keeps std::equal within parent. The difference is the depth: logs directly
      // in the root (0) and one or two folders below pass, three below are refused.
      return parent.size() >= root.size() && std::equal(root.begin(), root.end(), parent.begin()) &&
             parent.size() - root.size() < 3;
    }
    case CleanupCategory::temporary:
      return (candidate.parent == service_.temporary || candidate.parent == service_.sharedTemporary) &&
             CleanupNames::isTemporaryName(name);
  }
  return false;
}

// Asked again at several points of a move, because the application may start in the meantime. One
// running owner among the matching layouts is enough.
bool CleanupMove::cacheIsRunning(const CleanupCandidate& candidate) const {
  if (candidate.category != CleanupCategory::caches) return false;
  for (const auto& layout : service_.cacheLayouts)
    if (layout.owns(candidate.url) && service_.cacheApplicationIsRunning(layout.applicationIDs)) return true;
  return false;
}

CleanupResult CleanupMove::clean(const CleanupScan& scan, const std::set<Uuid>& selectedIDs,
                                 std::optional<Dates::Date> now) {
  // Points into scan.candidates and keeps the preview's order. A selected identifier without a
  // candidate is dropped and gets no outcome.
  std::vector<const CleanupCandidate*> selected;
  for (const auto& candidate : scan.candidates)
    if (selectedIDs.contains(candidate.id)) selected.push_back(&candidate);

  CleanupResult result;
  std::vector<std::filesystem::path> paths;
  for (const auto* candidate : selected) paths.push_back(candidate->url);
  // Taken for all paths at once: if it is refused, nothing is moved and each item is reported as
  // skipped.
  const auto reservation = service_.moveLock->reserveMutation(paths);
  if (!reservation) {
    for (const auto* candidate : selected)
      result.outcomes.push_back({*candidate, CleanupOutcome::Status::skipped, message(CleanupFailure::busy), {}});
    return result;
  }
  // Quitting is refused while the reservation lives: it ends on every way out of this run.
  struct Release {
    MoveLock& moveLock;
    Uuid id;
    ~Release() { moveLock.releaseMutation(id); }
  } const release{*service_.moveLock, *reservation};

  const Dates::Date clock0 = service_.clock();
  const Dates::Date start = now.value_or(clock0);
  // Starts at the given time and moves on with the service's clock. With now at 12:00 and 30
  // seconds passed it gives 12:00:30, so the preview goes on ageing during the run.
  const auto currentTime = [&] { return start + (service_.clock() - clock0); };

  // One entry per device, with the free space read before the first move; further items on the
  // same device share it.
  std::map<std::uint64_t, CleanupVolumeChange> volumes;
  for (const auto* candidate : selected) {
    if (volumes.contains(candidate->volume.device)) continue;
    volumes[candidate->volume.device] = {candidate->volume, service_.availableSpace(candidate->volume.url), {}};
  }

  const Clock::Instant deadline = service_.monotonicNow() + kRunLimit;
  // If the shared roots cannot be determined, no item gets past the shared-location check below.
  const auto shared = service_.sharedRootIdentities();
  bool stopped = false;
  for (const auto* candidate : selected) {
    CleanupOutcome outcome{*candidate, CleanupOutcome::Status::skipped, {}, {}};
    try {
      // Once an item's whereabouts are unknown, the rest of the selection is skipped, not moved,
      // but still gets its outcomes.
      if (stopped) fail(CleanupFailure::recoveryUnverified);
      if (service_.monotonicNow() >= deadline) fail(CleanupFailure::limit);
      if (stop_.stop_requested()) fail(CleanupFailure::expired);
      if (!isCurrent(scan.createdAt, currentTime())) fail(CleanupFailure::expired);
      // A preview-only item is refused with its own reason, not always the shared-folder one.
      if (candidate->protectionReason) throw ProtectedItem{*candidate->protectionReason};
      if (!shared || shared->contains(candidate->parentIdentity)) fail(CleanupFailure::sharedLocation);
      if (!isAllowed(*candidate)) fail(CleanupFailure::busy);
      if (service_.isProtected(candidate->category, candidate->url)) fail(CleanupFailure::busy);
      if (cacheIsRunning(*candidate)) fail(CleanupFailure::busy);
      outcome.trashedURL = moveValidated(*candidate, scan.createdAt, currentTime);
      outcome.status = CleanupOutcome::Status::moved;
      outcome.detail = movedText();
    } catch (const CleanupError& error) {
      outcome.detail = message(error.failure());
    } catch (const ProtectedItem& item) {
      outcome.detail = item.reason;
    } catch (const CleanupRecoveryError& error) {
      outcome.status = CleanupOutcome::Status::failed;
      // A known location is shown to the user and the run goes on. Without one, the run stops
      // touching further items.
      if (error.url()) {
        outcome.detail = recoveryText();
        outcome.recoveryURL = error.url();
      } else {
        outcome.detail = message(CleanupFailure::recoveryUnverified);
        stopped = true;
      }
    } catch (const PutBack& failure) {
      // PutBack is a std::exception as well, so this handler has to stand before the general one.
      log().error("Could not move " + Log::secret(candidate->url.string()) + " to the Trash (" + failure.what() +
                  "); it was put back");
      outcome.status = CleanupOutcome::Status::failed;
      outcome.detail = trashFailedText();
    } catch (const std::exception& error) {
      log().error("Could not move " + Log::secret(candidate->url.string()) + " to the Trash: " + error.what());
      outcome.status = CleanupOutcome::Status::failed;
      outcome.detail = trashFailedText();
    }
    result.outcomes.push_back(std::move(outcome));
  }

  for (auto& [device, change] : volumes) {
    // Read after the last item, so the difference covers the whole run on that device, not a
    // single item.
    change.after = service_.availableSpace(change.volume.url);
    result.volumeChanges.push_back(change);
  }
  return result;
}

// Returns the item's place in the Trash or throws. The checks run twice because files can change
// or be opened between the first proof and the rename.
std::filesystem::path CleanupMove::moveValidated(const CleanupCandidate& candidate, Dates::Date previewCreatedAt,
                                                 const std::function<Dates::Date()>& currentTime) {
  const std::string name = candidate.url.filename().string();
  // Also fixes the idle threshold, so both inspections measure against the same moment; the later
  // age checks read the time afresh.
  const Dates::Date now1 = currentTime();
  if (!isCurrent(previewCreatedAt, now1)) fail(CleanupFailure::expired);
  // The folder is opened once and used through this descriptor from here on. The identity check
  // catches a path that now leads to another folder than in the preview.
  const UniqueFd parentFd = service_.openDirectory(candidate.parent);
  if (CleanupFiles::stamp(parentFd.get()).identity != candidate.parentIdentity) fail(CleanupFailure::changed);
  // One budget serves both walks, so the inspection in place and the one in staging share its
  // deadline.
  CleanupBudget budget{service_.maximumEntries, service_.monotonicNow() + service_.scanTimeLimit,
                       service_.monotonicNow, stop_};
  // Build data without a recorded marker is refused as changed. The marker is read from the
  // parent, so this also works once the item has left for staging.
  const auto validateMarker = [&] {
    if (candidate.category != CleanupCategory::xcode) return;
    const auto marker = CleanupProjectMarkerReader::read(parentFd.get());
    if (!candidate.projectMarker || !(marker == *candidate.projectMarker)) fail(CleanupFailure::changed);
  };
  validateMarker();
  const CleanupStaging::Walk walk{
      [&](const FileStamp& stamp) { return acceptsKind(candidate.category, stamp); },
      candidate.category == CleanupCategory::caches || candidate.category == CleanupCategory::logs};
  const auto tree = CleanupStaging::inspect(parentFd.get(), name, walk, budget);
  // Compares the full maps: one added, missing or altered entry anywhere inside is enough to
  // refuse the item.
  if (tree.stamps != candidate.snapshot) fail(CleanupFailure::changed);
  const Dates::Date threshold = CleanupAnalysis::cutoff(candidate.category, now1);
  // Strict: an item last used exactly at the threshold is not idle yet.
  if (!(tree.lastUsed < threshold)) fail(CleanupFailure::changed);
  const auto active = service_.openFiles(stop_);
  if (!active) fail(CleanupFailure::activityUnavailable);
  // Cancellation, budget and the owning application are looked at again, since time has passed
  // during the walk and the open-files check.
  if (stop_.stop_requested()) throw CleanupCancelled();
  if (!budget.withinBudget()) fail(CleanupFailure::limit);
  if (cacheIsRunning(candidate)) fail(CleanupFailure::busy);
  if (anyIn(tree.stamps, *active)) fail(CleanupFailure::busy);
  if (!isCurrent(previewCreatedAt, currentTime())) fail(CleanupFailure::expired);
  // A process hidden from us may hold any of the files: leases prove it does not, and are held
  // until the item is in the Trash.
  std::optional<CleanupLeases> leases;
  if (active.needsLeases()) leases = CleanupLeases::take(parentFd.get(), name, tree.stamps);

  // Declared outside the try block, so that the catch block can still call restore on it.
  CleanupStaging staging(parentFd.get(), candidate.parent,
                         [this](const std::filesystem::path& folder) { return service_.openDirectory(folder); });
  // Once the item sits in the staging folder, every failure first puts it back.
  try {
    const auto moved = staging.stage(name, walk, budget);
    // Protection and ownership are still asked with the original path, because their rules
    // describe that place and not the staging folder.
    if (service_.isProtected(candidate.category, candidate.url)) fail(CleanupFailure::busy);
    if (cacheIsRunning(candidate)) fail(CleanupFailure::busy);
    const auto active2 = service_.openFiles(stop_);
    if (!active2) fail(CleanupFailure::activityUnavailable);
    // Needed only when the first check asked for no leases but this one does; leases taken before
    // the rename stay in use.
    if (active2.needsLeases() && !leases) leases = CleanupLeases::take(staging.fd(), name, moved.stamps);
    if (stop_.stop_requested()) throw CleanupCancelled();
    if (!budget.withinBudget()) fail(CleanupFailure::limit);
    validateMarker();
    if (!(moved.lastUsed < threshold) || !equalAfterRename(moved.stamps, candidate.snapshot))
      fail(CleanupFailure::changed);
    // The leases are passed along so that our own open handles do not make the item look busy. The
    // first check ran before any were taken.
    if (anyIn(moved.stamps, *active2, leases)) fail(CleanupFailure::busy);
    if (stop_.stop_requested()) throw CleanupCancelled();
    if (!budget.withinBudget()) fail(CleanupFailure::limit);
    if (cacheIsRunning(candidate)) fail(CleanupFailure::busy);
    staging.confirm(name, moved.stamps.at(""));
    // Someone opened one of the files since it was leased; it waits until we let go.
    if (leases && !leases->held()) fail(CleanupFailure::busy);
    if (!isCurrent(previewCreatedAt, currentTime())) fail(CleanupFailure::expired);
    // The Trash records where the item really came from, not the staging folder, and takes
    // only the proven item: whatever was swapped in for it is refused.
    if (!service_.trash) throw std::runtime_error("no Trash");
    // Still inside the try block, so a Trash that fails also leads to the item being put back.
    return service_.trash->moveToTrash(staging.fd(), name, candidate.url, moved.stamps.at("").identity);
  } catch (...) {
    // Kept because the cause is needed after the restore, both to choose what to throw and for the
    // log.
    const auto failure = std::current_exception();
    // The empty stop token is deliberate in effect: a cancelled run still gets its full time to
    // put the item back.
    CleanupBudget search{kRecoveryEntries, service_.monotonicNow() + kRecoveryTime, service_.monotonicNow, {}};
    const auto restoration = staging.restore(name, candidate.snapshot.at(""), search);
    if (restoration.returned) {
      // A refusal is the user's answer as it is; any other failure is logged once, as put back.
      try {
        // A CleanupError goes on unchanged and clean reports the item as skipped; as PutBack it is
        // reported as failed.
        std::rethrow_exception(failure);
      } catch (const CleanupError&) {
        throw;
      } catch (...) {
        throw PutBack(causeOf(failure));
      }
    }
    log().error("Could not move " + Log::secret(candidate.url.string()) + " to the Trash (" + causeOf(failure) +
                "); it could not be put back and " +
                (restoration.keptAt ? "lies at " + Log::secret(restoration.keptAt->string())
                                    : std::string("where it lies could not be verified")));
    // Without a location this makes clean stop the run; with one, the user is shown where the data
    // lies.
    throw CleanupRecoveryError(restoration.keptAt);
  }
}

}  // namespace vesk
