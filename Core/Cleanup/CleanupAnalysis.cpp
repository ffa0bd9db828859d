/*
 * Scans the cleanup locations and builds the list of items that may be offered for removal. The
 * open files and shared folders are read first, because later decisions rest on them; then each
 * root is opened, its entries are sorted by the rules of its category, and those that qualify are
 * examined in full. Problems are kept local: a failed entry or root is noted and the scan goes on,
 * while cancellation ends it. Leftover staging folders are gathered on the way, even where nothing
 * can be offered.
 */
#include "Core/Cleanup/CleanupAnalysis.h"

#include <algorithm>

#include "Core/Cleanup/CleanupNames.h"
#include "Core/Cleanup/CleanupProjectMarkerReader.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/ProcessRunner.h"
#include "Platform/StringTable.h"
#include "Platform/UserID.h"

namespace vesk {
namespace {

constexpr auto kThirtyDays = std::chrono::seconds(2592000);
constexpr auto kOneHour = std::chrono::seconds(3600);

// The refusal of the open-files check names the process that caused it, so the user can act.
std::string text(CleanupFailure failure, const CleanupOpenFiles& openFiles) {
  std::string notice = message(failure);
  if (failure != CleanupFailure::activityUnavailable || !openFiles.refusedBy) return notice;
  const auto& process = *openFiles.refusedBy;
  const std::string pid = std::to_string(process.pid);
  return notice + " " +
         (process.name.empty() ? LocaleFormat::fill(localized("Quit process %@ to clean up, or try again later."), {pid})
                               : LocaleFormat::fill(localized("Quit %@ (process %@) to clean up, or try again later."),
                                                    {process.name, pid}));
}

std::string runningText() {
  return localized("The application is running or its stopped state could not be verified. Close it and analyze again.");
}

// The later of a project marker's date and the whole seconds of its file's times.
Dates::Date markerActivity(const std::optional<CleanupProjectMarker>& marker) {
  // The earliest date loses against each real one, so an absent marker neither blocks an item nor
  // changes its last use.
  if (!marker) return Dates::Date::min();
  const auto& stamp = marker->stamp;
  const std::int64_t latest = std::max({stamp.modified.seconds, stamp.changed.seconds, stamp.created.seconds});
  return std::max(marker->lastAccessed, Dates::Date(std::chrono::seconds(latest)));
}

bool acceptsKind(CleanupCategory category, const FileStamp& stamp) {
  switch (category) {
    case CleanupCategory::temporary: return true;
    // A log with a second hard link is refused: removing one name would free no space.
    case CleanupCategory::logs: return stamp.isRegularFile() && stamp.links == 1;
    default: return stamp.isDirectory();
  }
}

}  // namespace

CleanupAnalysis::CleanupAnalysis(const CleanupService& service, Dates::Date now, std::stop_token stop)
    : service_(service), now_(now), stop_(std::move(stop)) {}

Dates::Date CleanupAnalysis::cutoff(CleanupCategory category, Dates::Date now) {
  // An item used exactly at the cutoff is still too recent, as consider() compares with >=. At
  // noon, a cache last used at 10:59 is old enough, one used at 11:00 is not.
  return now - (category == CleanupCategory::caches ? kOneHour : kThirtyDays);
}

void CleanupAnalysis::checkBudget(const CleanupBudget& budget) const {
  // Stop comes first, so that a cancelled scan is not reported as one that hit a limit.
  if (stop_.stop_requested()) throw CleanupCancelled();
  if (!budget.withinBudget()) throw CleanupError(CleanupFailure::limit);
}

void CleanupAnalysis::addFailure(const std::filesystem::path& url, CleanupFailure failure) {
  incompleteLocations_.insert(url);
  notices_.insert(text(failure, activeFiles_));
}

void CleanupAnalysis::leaveOut(const std::filesystem::path& url) {
  try {
    // Rethrows the exception being handled, so this may be called only from within a catch block;
    // with none active the program would end. Cancellation passes through, other standard
    // exceptions become an unreadable location.
    throw;
  } catch (const CleanupCancelled&) {
    throw;
  } catch (const ProcessRunner::CancellationError&) {
    throw;
  } catch (const std::exception&) {
    addFailure(url, CleanupFailure::unreadable);
  }
}

CleanupScan CleanupAnalysis::run() {
  if (stop_.stop_requested()) throw CleanupCancelled();
  // Set before the open-files check, whose time therefore counts towards the scan's.
  deadline_ = service_.monotonicNow() + service_.scanTimeLimit;
  // Must come before the first root and the first notice, since both depend on the answer.
  activeFiles_ = service_.openFiles(stop_);
  sharedIdentities_ = service_.sharedRootIdentities();

  std::vector<std::pair<CleanupCategory, std::filesystem::path>> roots;
  for (const auto& layout : service_.cacheLayouts) roots.emplace_back(CleanupCategory::caches, layout.root);
  if (service_.logRoot) roots.emplace_back(CleanupCategory::logs, *service_.logRoot);
  roots.emplace_back(CleanupCategory::temporary, service_.temporary);
  roots.emplace_back(CleanupCategory::xcode, service_.derivedData);
  // The temporary folder is visited a second time under another category; visited roots are
  // remembered per category, so this is not skipped.
  roots.emplace_back(CleanupCategory::updates, service_.temporary);
  if (service_.sharedTemporary) roots.emplace_back(CleanupCategory::temporary, *service_.sharedTemporary);
  for (const auto& [category, root] : roots) visitRoot(category, root);

  CleanupScan scan;
  scan.createdAt = now_;
  scan.candidates = std::move(candidates_);
  std::stable_sort(scan.candidates.begin(), scan.candidates.end(),
                   [](const auto& a, const auto& b) { return a.estimatedBytes > b.estimatedBytes; });
  scan.notices.assign(notices_.begin(), notices_.end());
  scan.recoveryLocations.assign(recoveryLocations_.begin(), recoveryLocations_.end());
  scan.incompleteLocations.assign(incompleteLocations_.begin(), incompleteLocations_.end());
  return scan;
}

void CleanupAnalysis::visitRoot(CleanupCategory category, const std::filesystem::path& root) {
  // Each root gets a fresh entry allowance, but the deadline is common to them.
  CleanupBudget budget{service_.maximumEntries, deadline_, service_.monotonicNow, stop_};
  try {
    // A folder this computer does not have was not left uninspected: only one that opens is.
    const UniqueFd rootFd = service_.openDirectory(root);
    // Scanning goes on without an answer, to find staging folders and items that can be shown as
    // protected.
    if (!activeFiles_) addFailure(root, CleanupFailure::activityUnavailable);
    const CleanupIdentity identity = CleanupFiles::stamp(rootFd.get()).identity;
    // The same folder may be reached by two paths; its identity lets a category take it once.
    if (!visited_[category].insert(identity).second) return;
    // If the shared folders could not be determined, the root counts as shared.
    const bool shared = !sharedIdentities_ || sharedIdentities_->contains(identity);
    // False only for private temporary and update folders without an open-files answer; their
    // entries are then checked just for staging names.
    const bool offer = activeFiles_ || shared || category == CleanupCategory::logs ||
                       category == CleanupCategory::xcode || category == CleanupCategory::caches;
    for (const auto& name : CleanupFiles::names(rootFd.get(), budget)) {
      checkBudget(budget);
      try {
        visitEntry(category, root, rootFd.get(), name, offer, budget);
      } catch (const CleanupError& error) {
        if (error.failure() == CleanupFailure::missing) continue;
        // Leaves the loop: the handler below marks the whole root as incomplete, and run() goes on
        // with the next.
        if (error.failure() == CleanupFailure::limit) throw;
        addFailure(root / name, error.failure());
      } catch (...) {
        leaveOut(root / name);
      }
    }
  } catch (const CleanupError& error) {
    if (error.failure() != CleanupFailure::missing) addFailure(root, error.failure());
  } catch (...) {
    leaveOut(root);
  }
}

bool CleanupAnalysis::stagingCheck(int directory, const std::string& name, const std::filesystem::path& url) {
  if (!CleanupNames::isStagingName(name)) return false;
  try {
    // The name alone is not enough: a file or another user's folder under it is treated as an
    // ordinary entry.
    const auto stamp = CleanupFiles::stamp(directory, name);
    if (stamp.isDirectory() && stamp.owner == UserID::effective()) {
      recoveryLocations_.insert(url);
      return true;
    }
  } catch (const CleanupError& error) {
    if (error.failure() != CleanupFailure::missing) throw;
  }
  return false;
}

void CleanupAnalysis::listWithStagingCheck(const std::filesystem::path& folder, CleanupBudget& budget) {
  try {
    const UniqueFd fd = service_.openDirectory(folder);
    for (const auto& name : CleanupFiles::names(fd.get(), budget)) {
      checkBudget(budget);
      stagingCheck(fd.get(), name, folder / name);
    }
  } catch (const CleanupError& error) {
    // A folder the scan enters itself is reported as left out when it is unsafe.
    if (error.failure() == CleanupFailure::unsafe) incompleteLocations_.insert(folder);
    throw;
  }
}

void CleanupAnalysis::visitEntry(CleanupCategory category, const std::filesystem::path& root, int rootFd,
                                 const std::string& name, bool offer, CleanupBudget& budget) {
  const auto url = root / name;
  // Staging folders are looked for before the offer is considered, and are not treated as items
  // themselves.
  if (stagingCheck(rootFd, name, url) || !offer) return;
  switch (category) {
    case CleanupCategory::temporary: {
      if (!CleanupNames::isTemporaryName(name)) return;
      const auto stamp = CleanupFiles::stamp(rootFd, name);
      if (stamp.owner == UserID::effective() && !stamp.isSymbolicLink()) consider(url, category, budget);
      return;
    }
    case CleanupCategory::updates:
      if (CleanupNames::isUpdateDirectory(name)) consider(url, category, budget);
      return;
    case CleanupCategory::logs: scanLogs(url, 0, budget); return;
    case CleanupCategory::xcode: {
      if (name.starts_with(".") || name.ends_with(".noindex")) return;
      if (!CleanupFiles::stamp(rootFd, name).isDirectory()) return;
      // Runs before the open-files test so that leftovers are recorded even when nothing can be
      // offered.
      listWithStagingCheck(url, budget);
      if (!activeFiles_) return;
      try {
        const UniqueFd project = service_.openDirectory(url);
        // Only the presence of a readable marker matters here; consider() reads it again for its
        // dates. A folder without one is no project and is passed over silently.
        CleanupProjectMarkerReader::read(project.get());
      } catch (const CleanupError& error) {
        if (error.failure() == CleanupFailure::missing || error.failure() == CleanupFailure::unsafe) return;
        throw;
      }
      // Folders that do not exist are dropped quietly by consider().
      for (const char* folder : {"Build", "Index.noindex", "Index", "Logs"}) consider(url / folder, category, budget);
      return;
    }
    case CleanupCategory::caches: {
      const auto layout = std::find_if(service_.cacheLayouts.begin(), service_.cacheLayouts.end(),
                                       [&](const auto& l) { return l.root == root; });
      if (layout == service_.cacheLayouts.end()) return;
      const auto& folders = layout->folders();
      if (layout->kind == CleanupCacheLayout::Kind::application) {
        // An application's caches lie directly in the root; for the other kinds a profile folder
        // comes in between.
        if (std::find(folders.begin(), folders.end(), name) != folders.end() && activeFiles_)
          consider(url, category, budget);
        return;
      }
      if (!layout->acceptsProfile(name)) return;
      listWithStagingCheck(url, budget);
      if (!activeFiles_) return;
      for (const auto& folder : folders) consider(url / folder, category, budget);
      return;
    }
  }
}

const CleanupCacheLayout* CleanupAnalysis::owningLayout(const std::filesystem::path& url) const {
  for (const auto& layout : service_.cacheLayouts)
    if (layout.owns(url)) return &layout;
  return nullptr;
}

bool CleanupAnalysis::applicationRuns(const CleanupCacheLayout& layout) {
  // Asked once per set of identifiers and remembered, so each item of an application gets the same
  // answer.
  const auto known = applicationStates_.find(layout.applicationIDs);
  if (known != applicationStates_.end()) return known->second;
  const bool runs = service_.cacheApplicationIsRunning(layout.applicationIDs);
  applicationStates_.emplace(layout.applicationIDs, runs);
  return runs;
}

void CleanupAnalysis::consider(const std::filesystem::path& url, CleanupCategory category, CleanupBudget& budget) {
  checkBudget(budget);
  if (service_.isProtected(category, url)) {
    notices_.insert(message(CleanupFailure::busy));
    return;
  }
  try {
    const auto parent = url.parent_path();
    const std::string name = url.filename().string();
    const UniqueFd parentFd = service_.openDirectory(parent);
    const CleanupIdentity parentIdentity = CleanupFiles::stamp(parentFd.get()).identity;
    // Unknown shared folders make the parent not private, so the item is offered as protected at
    // best.
    const bool isPrivate = sharedIdentities_ && !sharedIdentities_->contains(parentIdentity);
    checkBudget(budget);
    std::optional<CleanupProjectMarker> marker;
    // The marker lies in the item's parent, the project folder, so recent work there holds back
    // each of its build folders.
    if (category == CleanupCategory::xcode) marker = CleanupProjectMarkerReader::read(parentFd.get());
    const Dates::Date limit = cutoff(category, now_);
    if (CleanupFiles::lastActivity(parentFd.get(), name) >= limit) return;
    const FileStamp stamp = CleanupFiles::stamp(parentFd.get(), name);
    if (!acceptsKind(category, stamp)) throw CleanupError(CleanupFailure::unsafe);
    const bool strict = category == CleanupCategory::caches || category == CleanupCategory::logs;
    const auto tree = CleanupFiles::tree(parentFd.get(), name, budget, false, strict);
    const Dates::Date markerTime = markerActivity(marker);
    if (!(markerTime < limit && tree.lastUsed < limit && tree.bytes > 0)) return;

    // Later reasons replace earlier ones: a running application outranks a shared location, and
    // open files outrank a running application.
    std::optional<std::string> protection;
    if (!isPrivate) protection = message(CleanupFailure::sharedLocation);
    const CleanupCacheLayout* layout = category == CleanupCategory::caches ? owningLayout(url) : nullptr;
    if (layout && applicationRuns(*layout)) protection = runningText();
    if (isPrivate) {
      // Without an open-files answer the item counts as in use, which also keeps the loop from
      // reading the empty value.
      bool inUse = !activeFiles_;
      for (const auto& [key, entry] : tree.stamps)
        if (!inUse && activeFiles_->contains(entry.identity)) inUse = true;
      if (inUse) {
        // A cache in use is still listed, with its reason; items of other categories leave just a
        // notice.
        if (category != CleanupCategory::caches) {
          notices_.insert(message(CleanupFailure::busy));
          return;
        }
        protection = message(CleanupFailure::busy);
      }
    }
    if (static_cast<long long>(candidates_.size()) >= service_.maximumCandidates)
      throw CleanupError(CleanupFailure::limit);

    CleanupCandidate candidate;
    candidate.id = Uuid::random();
    candidate.url = url;
    candidate.category = category;
    candidate.estimatedBytes = tree.bytes;
    candidate.lastUsed = std::max(markerTime, tree.lastUsed);
    candidate.volume = service_.volumeForDirectory(parent, parentIdentity.device);
    candidate.protectionReason = protection;
    candidate.projectMarker = marker;
    candidate.parent = parent;
    candidate.parentIdentity = parentIdentity;
    candidate.snapshot = tree.stamps;
    if (layout) {
      // For an application "App" this gives "App / Cache", and with a profile "App / Default /
      // Cache".
      candidate.displayName = layout->applicationName + " / " +
                              (layout->kind == CleanupCacheLayout::Kind::application
                                   ? std::string()
                                   : parent.filename().string() + " / ") +
                              name;
    }
    candidates_.push_back(std::move(candidate));
  } catch (const CleanupError& error) {
    // A vanished item is ignored and a limit ends the root. Unreadable or changing items mark
    // their location as incomplete, while the rest, such as an unsafe one, leave only a notice.
    switch (error.failure()) {
      case CleanupFailure::missing: return;
      case CleanupFailure::limit: throw;
      case CleanupFailure::unreadable:
      case CleanupFailure::changed: addFailure(url, error.failure()); return;
      default: notices_.insert(text(error.failure(), activeFiles_)); return;
    }
  }
}

void CleanupAnalysis::scanLogs(const std::filesystem::path& url, int depth, CleanupBudget& budget) {
  checkBudget(budget);
  const auto parent = url.parent_path();
  const std::string name = url.filename().string();
  const UniqueFd parentFd = service_.openDirectory(parent);
  const FileStamp stamp = CleanupFiles::stamp(parentFd.get(), name);
  if (stamp.owner != UserID::effective()) return;
  if (stamp.isRegularFile()) {
    if (activeFiles_ && CleanupNames::isLogName(name)) consider(url, CleanupCategory::logs, budget);
    return;
  }
  if (!stamp.isDirectory()) return;
  // Entries of the log root have depth 0. Files are taken down to depth 2, as in a/b/c.log, while
  // a folder at depth 2 is not entered but reported as incomplete.
  if (depth > 1) {
    incompleteLocations_.insert(url);
    return;
  }
  const UniqueFd folder = service_.openDirectory(url);
  for (const auto& child : CleanupFiles::names(folder.get(), budget)) {
    if (stagingCheck(folder.get(), child, url / child)) continue;
    try {
      scanLogs(url / child, depth + 1, budget);
    } catch (const CleanupError& error) {
      // A limit ends the walk; other cleanup errors cost only this child, and its siblings are
      // still visited.
      if (error.failure() == CleanupFailure::limit) throw;
      if (error.failure() == CleanupFailure::missing) continue;
      addFailure(url / child, error.failure());
    }
  }
}

}  // namespace vesk
