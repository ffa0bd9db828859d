/*
 * Carries out an uninstall plan in two phases, so that a failure can still be undone. After the
 * request, the files and the application have been checked again, every selected item is renamed
 * into a staging folder beside it; only when all are staged do they go to the Trash one by one.
 * The queue of staged items links the phases: an error makes failure move back what is still
 * queued, while items already in the Trash stay there. The recovery log follows each move, and
 * each selected item ends with an outcome.
 */
#include "Core/Uninstall/UninstallRemoval.h"

#include <algorithm>

#include "Core/Cleanup/CleanupActivity.h"
#include "Core/Uninstall/UninstallLaunchControl.h"
#include "Core/Uninstall/UninstallPreferences.h"
#include "Platform/StringTable.h"
#include "Platform/Uninstall/UninstallFiles.h"

namespace vesk {
namespace {

// Limits for the snapshots taken here directly, of launch agent files and of a settings file that
// was written back. Other snapshots go through the service.
constexpr long long kFixedEntries = 300000;
constexpr auto kFixedTimeLimit = std::chrono::seconds(10);
constexpr auto kPlanLifetime = std::chrono::seconds(300);
// A name of its own inside the staging folder, so that this file can be told apart from the
// settings file staged there before.
constexpr const char* kEmptyPreferences = "EmptyPreferences.plist";

constexpr std::string_view kUnverifiedDetail = "The final location could not be verified. Check Trash before continuing.";
constexpr std::string_view kPreservedDetail = "The item is preserved in a recovery folder.";
constexpr std::string_view kMovedDetail =
    "Moved to Trash. To restore it, move the item in the file manager to the original location shown below.";
constexpr std::string_view kSettingsMovedDetail =
    "Settings backup is in Trash. Restore it manually to the original path with the application closed; preserve any "
    "replacement file.";
constexpr std::string_view kUnrecordedDetail =
    "The item is in Trash, but its recovery record could not be saved. Review the recovery location in the file "
    "manager.";

[[noreturn]] void fail(UninstallFailure failure) { throw UninstallError(failure); }

// The user's text for the error that ended a run.
std::string messageOf(const std::exception_ptr& error) {
  // Only an UninstallError has a specific text. Everything else, cancellation included, is
  // reported as unavailable.
  try {
    std::rethrow_exception(error);
  } catch (const UninstallError& failure) {
    return message(failure.failure());
  } catch (...) {
    return message(UninstallFailure::unavailable);
  }
}

// The slash makes a prefix test stop at a folder boundary: "/A/Foo/" is no prefix of
// "/A/Foobar/x", while "/A/Foo" would be.
std::string pathBytesWithSlash(const std::filesystem::path& url) {
  std::string bytes = url.native();
  if (bytes.empty() || bytes.back() != '/') bytes += '/';
  return bytes;
}

// Accepts an empty location, so callers can pass a step's fields without knowing how far the step
// got.
void removeLocation(std::vector<std::filesystem::path>& list, const std::optional<std::filesystem::path>& location) {
  if (!location) return;
  std::erase_if(list, [&](const auto& known) { return known.native() == location->native(); });
}

}  // namespace

void UninstallRemoval::moveExclusive(const std::filesystem::path& source, const std::filesystem::path& target,
                                     const CleanupIdentity& expected, const std::optional<CleanupIdentity>& sourceParent,
                                     const std::optional<CleanupIdentity>& targetParent) {
  // Both parents stay open during the move. Their identities are checked on these descriptors and
  // the rename uses the same ones, so replacing a folder's path in between does not redirect it.
  const UniqueFd from = UninstallFiles::openDirectory(UninstallFiles::parentOf(source));
  const UniqueFd to = UninstallFiles::openDirectory(UninstallFiles::parentOf(target));
  const FileStamp fromFolder = UninstallFiles::directoryInfo(from.get());
  const FileStamp toFolder = UninstallFiles::directoryInfo(to.get());
  // An identity that was not given is not checked.
  if ((sourceParent && fromFolder.identity != *sourceParent) || (targetParent && toFolder.identity != *targetParent))
    fail(UninstallFailure::changed);
  const std::string fromName = UninstallFiles::lastComponent(source);
  const std::string toName = UninstallFiles::lastComponent(target);
  if (UninstallFiles::stamp(from.get(), fromName).identity != expected) fail(UninstallFailure::changed);
  // Fails instead of overwriting when the target name is taken, for example because the
  // application has created its file anew.
  if (!UninstallFiles::renameExclusive(from.get(), fromName, to.get(), toName)) fail(UninstallFailure::changed);
  // The rename works by name, so another file could have taken the source name after the first
  // check. When this throws, something has already moved, and callers must look in both places.
  if (UninstallFiles::stamp(to.get(), toName).identity != expected) fail(UninstallFailure::changed);
}

UninstallRemoval::UninstallRemoval(const UninstallService& service, const UninstallPlan& plan, std::stop_token stop)
    : service_(service), plan_(plan), stop_(std::move(stop)) {}

UninstallResult UninstallRemoval::run(const std::set<Uuid>& selectedIDs, bool includesLocalData) {
  // Keeps the plan's order. An identifier that the plan does not know selects nothing here, and
  // checkRequest notices it by the count.
  for (const auto& item : plan_.items)
    if (selectedIDs.contains(item.id)) selection_.push_back(item);
  std::vector<std::filesystem::path> paths;
  for (const auto& item : selection_) paths.push_back(item.url);
  // Reserves all paths before anything is checked, so that the checks still hold while the items
  // move. If it fails, nothing has been touched and each item is reported as skipped.
  const auto reservation = service_.moveLock->reserveMutation(paths);
  if (!reservation) {
    const std::string busy = message(UninstallFailure::busy);
    for (const auto& item : selection_) addOutcome(item, UninstallOutcome::Status::skipped, busy, std::nullopt);
    return {plan_, std::move(outcomes_), {}, busy, {}};
  }
  // Gives the reservation back on every way out. The rollback in failure runs before that, since
  // its result is built while this object still exists.
  struct Release {
    MoveLock& moveLock;
    Uuid id;
    ~Release() { moveLock.releaseMutation(id); }
  } release{*service_.moveLock, *reservation};

  // Nothing has gone to the Trash while this block runs, so any exception in it can be answered by
  // moving the staged items back.
  try {
    checkRequest(selectedIDs, includesLocalData);
    recheckItems();
    checkApplication();
    stopLaunchAgents();
    // Comes after the jobs were stopped and asks for all owner identifiers, where checkApplication
    // asked only for the bundle's own.
    if (service_.applicationIsRunning(plan_.ownerIdentifiers)) fail(UninstallFailure::busy);
    startRecovery();
    const auto open = service_.openFiles(stop_);
    // No list of open files counts as a failure, because it cannot show that the items are unused.
    if (!open || anyOpen(*open)) fail(UninstallFailure::unavailable);
    // Every item is staged before the first one goes to the Trash. A problem with the last item
    // can then still restore the first.
    for (const auto& item : selection_) stage(item);
    checkAfterStaging();
  } catch (...) {
    return failure(std::current_exception());
  }

  while (!staged_.empty()) {
    // Taken off the queue before the attempt, because failure tries to restore everything that is
    // queued. If the item proves to be still in staging, stoppedInTrash puts it back.
    const Staged entry = staged_.front();
    staged_.pop_front();
    TrashStep step;
    try {
      trash(entry, step);
    } catch (...) {
      // Saved first: stoppedInTrash handles exceptions of its own, and the result must report the
      // one that stopped the run.
      const auto error = std::current_exception();
      stoppedInTrash(entry, step);
      return failure(error);
    }
  }
  return {plan_, std::move(outcomes_), std::move(stoppedJobs_), std::nullopt, {}};
}

void UninstallRemoval::checkRequest(const std::set<Uuid>& selectedIDs, bool includesLocalData) const {
  if (plan_.blockingReason) fail(UninstallFailure::vendor);
  // Three identifiers with two matching items mean that the selection does not belong to this
  // plan, so nothing is removed.
  if (selection_.empty() || selection_.size() != selectedIDs.size()) fail(UninstallFailure::unsafe);
  bool bundle = false;
  for (const auto& item : selection_) {
    // Refuses protected items, and guarantees a snapshot for the later steps that dereference it
    // without asking.
    if (!item.snapshot || item.reason) fail(UninstallFailure::unsafe);
    bundle = bundle || item.kind == UninstallItemKind::application;
  }
  // Related data cannot be removed alone; the selection has to include the application.
  if (!bundle) fail(UninstallFailure::unsafe);
  if (!includesLocalData) {
    // Settings and data need the caller's explicit consent. Caches and launch agents pass without
    // it.
    for (const auto& item : selection_)
      if (item.kind == UninstallItemKind::preferences || item.kind == UninstallItemKind::data)
        fail(UninstallFailure::unsafe);
  }
  const Dates::Date now = service_.clock->now();
  // A negative age means that the clock was set back, so the plan's real age is unknown.
  if (now - plan_.createdAt < Dates::Date::duration::zero()) fail(UninstallFailure::expired);
  // A plan of exactly 300 seconds still passes, one of 301 does not.
  if (now - plan_.createdAt > kPlanLifetime) fail(UninstallFailure::expired);
}

void UninstallRemoval::recheckItems() const {
  for (const auto& item : selection_) {
    checkCancelled();
    if (!service_.allowed(item.url, plan_.application)) fail(UninstallFailure::changed);
    // The disk must still match what the preview saw; false says that the item has not been
    // renamed.
    if (!freshSnapshotMatches(item.url, item, false)) fail(UninstallFailure::changed);
    const std::string& path = item.url.native();
    // Refuses nested items: moving /A/B would take /A/B/C along, and the inner item would then be
    // missing from its place.
    for (const auto& other : selection_)
      if (other.id != item.id && path.starts_with(pathBytesWithSlash(other.url))) fail(UninstallFailure::unsafe);
  }
}

void UninstallRemoval::checkApplication() const {
  // Different identifiers mean that the bundle's contents changed, and the ownership decisions of
  // the plan no longer hold.
  if (service_.inspect(plan_.application) != plan_.ownerIdentifiers) fail(UninstallFailure::changed);
  verifyOtherCopies();
  checkSystemStatus();
  // Linux has no desktop list of running applications: the same process check, by the
  // application's own identifier.
  if (service_.applicationIsRunning({plan_.application.bundleIdentifier})) fail(UninstallFailure::busy);
}

// Checks each job file again right before stopping it: content, label and program must still be
// those of the preview. Otherwise a changed file could stop a job that belongs to something else.
void UninstallRemoval::stopLaunchAgents() {
  for (const auto& item : selection_) {
    if (item.kind != UninstallItemKind::launchAgent) continue;
    if (!item.launchLabel) fail(UninstallFailure::unsafe);
    if (!item.snapshot) fail(UninstallFailure::changed);
    if (!UninstallFiles::snapshot(item.url, kFixedEntries, kFixedTimeLimit, *service_.clock, stop_)
             .matches(*item.snapshot, false))
      fail(UninstallFailure::changed);
    UninstallLaunchControl::Job job;
    try {
      job = UninstallLaunchControl::read(item.url, false);
    } catch (const std::exception&) {
      fail(UninstallFailure::changed);
    }
    if (job.label != *item.launchLabel) fail(UninstallFailure::changed);
    if (!UninstallService::ownedProgram(job.program, plan_.application)) fail(UninstallFailure::changed);
    const FileStamp program = UninstallFiles::stamp(job.program);
    // Hands over the identities of the job file and its program as well, so the request names
    // exactly the files that were just checked.
    service_.stopJob(item.url, *item.launchLabel, item.snapshot->root().identity, program.identity);
    // Added only after the stop call returned. A rollback does not start jobs again, so the result
    // lists them even when the run fails.
    stoppedJobs_.push_back(item.url);
  }
}

void UninstallRemoval::startRecovery() {
  // Must exist before the first item is staged, as stage records the new path before it moves
  // anything. Without a recovery root there is no log, and record does nothing.
  if (service_.recoveryRoot) log_ = std::make_unique<UninstallRecoveryLog>(*service_.recoveryRoot, plan_, selection_);
  const auto preferences = std::find_if(selection_.begin(), selection_.end(),
                                        [](const auto& item) { return item.kind == UninstallItemKind::preferences; });
  // Prepared while the settings file is still in its place; trash clears the settings only if this
  // backup exists.
  if (preferences != selection_.end())
    backup_ = service_.preparePreferences(plan_.application.bundleIdentifier, preferences->url);
}

void UninstallRemoval::stage(const UninstallItem& item) {
  checkCancelled();
  if (!item.snapshot) fail(UninstallFailure::changed);
  if (!freshSnapshotMatches(item.url, item, false)) fail(UninstallFailure::changed);
  const std::filesystem::path parentURL = UninstallFiles::parentOf(item.url);
  const std::string name = UninstallFiles::lastComponent(item.url);
  const UniqueFd parent = UninstallFiles::openDirectory(parentURL);
  const FileStamp parentStatus = UninstallFiles::directoryInfo(parent.get());
  // The parent must be the folder that the preview saw, or the item could be moved out of a
  // different one.
  if (!item.parentIdentity || *item.parentIdentity != parentStatus.identity) fail(UninstallFailure::changed);
  // The staging folder lies in the item's own parent, so the move is a rename within one folder
  // tree and needs no copy.
  const auto staging = std::make_shared<UninstallStaging>(parent.get(), parentURL);
  const std::filesystem::path stagedURL = staging->url() / name;
  // Written before anything moves; a failure leaves the new, empty folder where it is.
  record(item.url, stagedURL);
  const CleanupIdentity root = item.snapshot->root().identity;
  try {
    moveExclusive(item.url, stagedURL, root, parentStatus.identity, staging->identity());
  } catch (...) {
    // The move can fail after the rename took place. An item found in staging is queued so that
    // failure moves it back; if it is not there, the folder is removed, provided it is empty and
    // still ours.
    if (staging->recoveryURL(name, root))
      staged_.push_back({item, staging, stagedURL});
    else
      staging->removeEmptyIfStillOwned();
    throw;
  }
  // Queued before the snapshot is compared, so that a mismatch is rolled back too.
  staged_.push_back({item, staging, stagedURL});
  if (!freshSnapshotMatches(stagedURL, item, true)) fail(UninstallFailure::changed);
}

// Asks again about processes, open files, other copies and system components, since any of them
// may have changed while the items were being staged. This is the last check that can still
// restore everything.
void UninstallRemoval::checkAfterStaging() const {
  if (service_.applicationIsRunning(plan_.ownerIdentifiers)) fail(UninstallFailure::busy);
  const auto open = service_.openFiles(stop_);
  if (!open || anyOpen(*open)) fail(UninstallFailure::busy);
  verifyOtherCopies();
  checkSystemStatus();
}

// Repeats the checks for each item, because sending the earlier ones to the Trash took time. Up to
// the call of moveToTrash an error leaves the item in staging, where it can be restored.
void UninstallRemoval::trash(const Staged& entry, TrashStep& step) {
  const UninstallItem& item = entry.item;
  const std::string name = UninstallFiles::lastComponent(item.url);
  const FileStamp& root = item.snapshot->root();
  checkCancelled();
  verifyOtherCopies();
  checkSystemStatus();
  if (!entry.stage->matchesOriginalPath() || service_.applicationIsRunning(plan_.ownerIdentifiers))
    fail(UninstallFailure::changed);
  const auto open = service_.openFiles(stop_);
  if (!open || identitiesOpen(item, *open)) fail(UninstallFailure::changed);
  if (!freshSnapshotMatches(entry.url, item, true)) fail(UninstallFailure::changed);

  // Created while the item is still in staging, so that its place can be found afterwards even if
  // moveToTrash throws or reports no path.
  step.witness = std::make_unique<UninstallTrashWitness>(entry.stage->fd(), name, root);
  step.trashURL = service_.trash->moveToTrash(entry.stage->fd(), name, item.url, root.identity);
  // A failed log write is held back: the item is already in the Trash, and its place should be
  // verified and reported before the run stops.
  std::exception_ptr logError;
  // The path comes from the witness and not from the value that moveToTrash returned.
  if (const auto place = step.witness->recoveryURL(); place && log_) {
    try {
      log_->location(item.url, *place);
    } catch (...) {
      logError = std::current_exception();
    }
  }
  // Comes before the outcome. If it throws, the item has none yet, and stoppedInTrash decides what
  // to report.
  step.witness->verify(*step.trashURL);
  std::string detail(logError                                         ? kUnrecordedDetail
                     : item.kind == UninstallItemKind::preferences ? kSettingsMovedDetail
                                                                    : kMovedDetail);
  addOutcome(item, UninstallOutcome::Status::moved, localized(detail), step.trashURL);
  // Stops the run although this item has moved: it keeps its outcome, and the items still queued
  // are moved back.
  if (logError) std::rethrow_exception(logError);
  // Only after the settings file has been verified in the Trash, so the user still has a copy of
  // what is cleared.
  if (item.kind == UninstallItemKind::preferences && backup_) clearPreferences(entry, step);
  entry.stage->removeEmptyIfStillOwned();
  step.witness->close();
  if (step.emptyWitness) step.emptyWitness->close();
}

void UninstallRemoval::clearPreferences(const Staged& entry, TrashStep& step) {
  const UninstallItem& item = entry.item;
  // Clearing can make the system write the file again at the original path. The rest of this
  // method finds out and moves such a file away too.
  service_.clearPreferences(plan_.application.bundleIdentifier, *backup_);
  try {
    UninstallFiles::stamp(item.url);
  } catch (const UninstallError& error) {
    // Only the certain absence of the file proves that nothing was written back.
    if (error.failure() == UninstallFailure::missing) return;
    // The last outcome is this item's own, added by trash just before the call. Its earlier
    // "moved" no longer tells the whole story.
    outcomes_.back().status = UninstallOutcome::Status::unverified;
    outcomes_.back().detail = localized(kUnverifiedDetail);
    throw;
  }
  // The system wrote a file back: it must be empty, and it follows the item to the Trash.
  step.emptySnapshot = service_.snapshot(item.url, stop_);
  // A file with keys holds real settings, perhaps from an application that is running again, so it
  // stays where it is.
  if (UninstallPreferences::read(item.url).count() > 0) fail(UninstallFailure::changed);
  step.emptyStagedURL = entry.stage->url() / kEmptyPreferences;
  // Noted before the move, so that a failure at any later point can report the file. failure drops
  // the path if nothing is there.
  extraLocations_.push_back(*step.emptyStagedURL);
  const FileStamp& emptyRoot = step.emptySnapshot->root();
  moveExclusive(item.url, *step.emptyStagedURL, emptyRoot.identity, item.parentIdentity, entry.stage->identity());
  // Both the snapshot and the number of keys are checked again, as the file could have been
  // written to between the first look and the rename.
  if (!UninstallFiles::snapshot(*step.emptyStagedURL, kFixedEntries, kFixedTimeLimit, *service_.clock, stop_)
           .matches(*step.emptySnapshot, true) ||
      UninstallPreferences::read(*step.emptyStagedURL).count() > 0)
    fail(UninstallFailure::changed);
  step.emptyWitness = std::make_unique<UninstallTrashWitness>(entry.stage->fd(), kEmptyPreferences, emptyRoot);
  step.emptyTrashURL = service_.trash->moveToTrash(entry.stage->fd(), kEmptyPreferences, item.url, emptyRoot.identity);
  // The noted path follows the file from staging to the Trash and is removed once the place there
  // is verified. What remains in the list is therefore unsettled.
  removeLocation(extraLocations_, step.emptyStagedURL);
  extraLocations_.push_back(*step.emptyTrashURL);
  step.emptyWitness->verify(*step.emptyTrashURL);
  removeLocation(extraLocations_, step.emptyTrashURL);
}

void UninstallRemoval::stoppedInTrash(const Staged& entry, TrashStep& step) {
  const UninstallItem& item = entry.item;
  // Settles where the second settings file is, from the strongest evidence down: the witness, then
  // the staging folder, then the path that the Trash reported.
  if (step.emptyStagedURL) {
    std::optional<std::filesystem::path> place;
    if (step.emptyWitness) place = step.emptyWitness->recoveryURL();
    if (!place && step.emptySnapshot)
      place = entry.stage->recoveryURL(kEmptyPreferences, step.emptySnapshot->root().identity);
    if (!place) place = step.emptyTrashURL;
    if (place) {
      // Clears the older guesses and the place itself, so that the file is listed once.
      removeLocation(extraLocations_, step.emptyStagedURL);
      removeLocation(extraLocations_, step.emptyTrashURL);
      removeLocation(extraLocations_, place);
      extraLocations_.push_back(*place);
    }
  }
  // An item with an outcome was already verified in the Trash and must not be moved back or
  // reported twice.
  if (!hasOutcome(item)) {
    // Still in staging, so it returns to the queue and failure restores it like the others.
    if (entry.stage->recoveryURL(UninstallFiles::lastComponent(item.url), item.snapshot->root().identity)) {
      staged_.push_front(entry);
    } else {
      std::optional<std::filesystem::path> place;
      if (step.witness) place = step.witness->recoveryURL();
      if (!place) place = step.trashURL;
      if (place) {
        try {
          // Best effort: a failed write here must not hide the error that ended the run.
          record(item.url, *place);
        } catch (...) {
        }
      }
      addOutcome(item, UninstallOutcome::Status::unverified, localized(kUnverifiedDetail), place);
    }
  }
  // Closed last, because the lookups above still ask the witnesses for the current place.
  if (step.witness) step.witness->close();
  if (step.emptyWitness) step.emptyWitness->close();
}

UninstallResult UninstallRemoval::failure(std::exception_ptr error) {
  const std::string text = messageOf(error);
  // Undoes the moves in reverse order, the last staged item first.
  for (auto entry = staged_.rbegin(); entry != staged_.rend(); ++entry) {
    const UninstallItem& item = entry->item;
    const std::string name = UninstallFiles::lastComponent(item.url);
    const CleanupIdentity root = item.snapshot->root().identity;
    if (const auto place = entry->stage->recoveryURL(name, root)) {
      try {
        // Restores only into the same parent folder, and not over a file that has appeared at the
        // original path in the meantime.
        moveExclusive(*place, item.url, root, entry->stage->identity(), item.parentIdentity);
        // The item is back by now. A failed log write is ignored, so that it does not turn a
        // successful restore into a failure.
        try {
          record(item.url, item.url);
        } catch (...) {
        }
        entry->stage->removeEmptyIfStillOwned();
        // A restored item gets no outcome here; the loop below then reports it as skipped, with
        // the text of the error.
        continue;
      } catch (...) {
      }
    }
    // Looked up again, since the attempt to restore may have moved the item before it failed.
    const auto place = entry->stage->recoveryURL(name, root);
    if (place) {
      try {
        record(item.url, *place);
      } catch (...) {
      }
    }
    addOutcome(item, UninstallOutcome::Status::failed, localized(place ? kPreservedDetail : kUnverifiedDetail), place);
  }
  // Covers restored items as well as those that were never staged, so that each selected item has
  // an outcome.
  for (const auto& item : selection_)
    if (!hasOutcome(item)) addOutcome(item, UninstallOutcome::Status::skipped, text, std::nullopt);
  std::vector<std::filesystem::path> extra;
  // A noted path may have been left before any file reached it. Only places where something may
  // exist are passed on.
  for (const auto& location : extraLocations_)
    if (UninstallFiles::mayExist(location)) extra.push_back(location);
  return {plan_, std::move(outcomes_), std::move(stoppedJobs_), text, std::move(extra)};
}

void UninstallRemoval::checkCancelled() const {
  if (stop_.stop_requested()) throw CleanupCancelled();
}

void UninstallRemoval::verifyOtherCopies() const {
  // With the bundle alone selected, no shared data is at stake and other copies do not matter, so
  // the scan is saved.
  if (std::all_of(selection_.begin(), selection_.end(),
                  [](const auto& item) { return item.kind == UninstallItemKind::application; }))
    return;
  checkCancelled();
  const UninstallInventory inventory = service_.inventory(plan_.inventoryRoots, stop_);
  // An incomplete list could miss another owner, so it stops the removal just as it protects data
  // in the preview.
  if (!inventory.isComplete) fail(UninstallFailure::incomplete);
  std::set<std::string> identifiers(plan_.ownerIdentifiers.begin(), plan_.ownerIdentifiers.end());
  identifiers.insert(plan_.application.bundleIdentifier);
  // A selected cache folder may serve several applications. Their identifiers join the search, so
  // any other installed application that uses the folder stops the run.
  for (const auto& layout : CleanupCacheLayout::standard(service_.home)) {
    const bool selected = std::any_of(selection_.begin(), selection_.end(),
                                      [&](const auto& item) { return item.url.native() == layout.root.native(); });
    if (selected) identifiers.insert(layout.applicationIDs.begin(), layout.applicationIDs.end());
  }
  if (UninstallService::otherOwner(inventory, plan_.application, identifiers)) fail(UninstallFailure::changed);
}

void UninstallRemoval::checkSystemStatus() const {
  if (service_.systemStatus(plan_.application, stop_).required) fail(UninstallFailure::vendor);
}

// Expects the item to have a snapshot, which checkRequest has ensured. The last argument tells
// matches whether the item has been renamed since.
bool UninstallRemoval::freshSnapshotMatches(const std::filesystem::path& url, const UninstallItem& item,
                                            bool renamed) const {
  return service_.snapshot(url, stop_).matches(*item.snapshot, renamed);
}

bool UninstallRemoval::identitiesOpen(const UninstallItem& item, const UninstallService::Identities& open) const {
  if (!item.snapshot) return false;
  // Compares file identities and not paths, so a file opened before the item was staged is still
  // recognised after the move.
  return std::any_of(item.snapshot->entries.begin(), item.snapshot->entries.end(),
                     [&](const auto& entry) { return open.contains(entry.second.identity); });
}

bool UninstallRemoval::anyOpen(const UninstallService::Identities& open) const {
  return std::any_of(selection_.begin(), selection_.end(), [&](const auto& item) { return identitiesOpen(item, open); });
}

bool UninstallRemoval::hasOutcome(const UninstallItem& item) const {
  return std::any_of(outcomes_.begin(), outcomes_.end(), [&](const auto& outcome) { return outcome.id() == item.id; });
}

void UninstallRemoval::record(const std::filesystem::path& original, const std::filesystem::path& current) const {
  // The log keeps its first path as the key, so original is always the item's place before the
  // uninstall, also when it is moved back.
  if (log_) log_->location(original, current);
}

void UninstallRemoval::addOutcome(const UninstallItem& item, UninstallOutcome::Status status, std::string detail,
                                  std::optional<std::filesystem::path> recoveryURL) {
  outcomes_.push_back({item, status, std::move(detail), std::move(recoveryURL)});
}

// Each call gets its own UninstallRemoval, because the selection, the queue and the outcomes
// belong to one run.
UninstallResult UninstallService::uninstall(const UninstallPlan& plan, const std::set<Uuid>& selectedIDs,
                                            bool includesLocalData, std::stop_token stop) const {
  return UninstallRemoval(*this, plan, std::move(stop)).run(selectedIDs, includesLocalData);
}

}  // namespace vesk
