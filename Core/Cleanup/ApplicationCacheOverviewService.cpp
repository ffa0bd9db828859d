/*
 * Measures the cache folders of known applications one after another and gathers the rows by
 * application name. The constructor turns layouts into targets, and the scan drives one
 * measurement worker through them in slices, with a pause between slices. Two limits bound the
 * time: a budget per folder, itself cut short by the budget for the whole scan. A folder stopped
 * by a limit keeps what was counted so far as a partial row, while a requested stop discards
 * everything by an exception.
 */
#include "Core/Cleanup/ApplicationCacheOverviewService.h"

#include <algorithm>
#include <map>
#include <optional>

#include "Core/Cleanup/CleanupService.h"
#include "Core/Storage/StorageMeasurementWorker.h"
#include "Core/Storage/StoragePaths.h"
#include "Platform/ProcessRunner.h"
#include "Platform/StoppableSleep.h"
#include "Platform/Uuid.h"

namespace vesk {
namespace {

using Reason = StorageOverviewPartialReason;
using Status = StorageOverviewStatus;

// The worker's limits for a quick look: small slices, each followed by a rest.
const StorageMeasurementWorker::Limits kQuickLimits{250, std::chrono::milliseconds(5), 64, 65536,
                                                    std::chrono::seconds(21600)};

void rest(std::chrono::nanoseconds duration, std::stop_token stop) {
  StoppableSleep::sleep(duration, stop);
  // The sleep may end early on a stop, so the token is checked afterwards to turn that into the
  // exception.
  if (stop.stop_requested()) throw ProcessRunner::CancellationError();
}

void throwIfStopped(const std::stop_token& stop) {
  if (stop.stop_requested()) throw ProcessRunner::CancellationError();
}

std::optional<std::filesystem::path> anchorOf(const std::filesystem::path& folder,
                                              const std::vector<std::filesystem::path>& anchors) {
  const std::string path = StoragePaths::standardized(folder);
  std::optional<std::filesystem::path> best;
  std::size_t bestLength = 0;
  // With the anchors /a and /a/b, the folder /a/b/c gets the second, because its standardized path
  // is longer. The anchor is returned as it was given, not standardized.
  for (const auto& anchor : anchors) {
    const std::string candidate = StoragePaths::standardized(anchor);
    if (StoragePaths::isWithin(path, candidate) && (!best || candidate.size() > bestLength)) {
      best = anchor;
      bestLength = candidate.size();
    }
  }
  if (!best && !anchors.empty()) best = anchors.front();
  return best;
}

StorageOverviewRow rowOf(const StorageOverviewLocation& location, uint64_t bytes, int64_t entries, Status status,
                         StorageOverviewPartialReasons reasons) {
  return {location.id, location.title, location.url, bytes, entries, status, std::move(reasons)};
}

}  // namespace

ApplicationCacheOverviewService::ApplicationCacheOverviewService(const std::vector<CleanupCacheLayout>& layouts,
                                                                 const std::vector<std::filesystem::path>& anchors)
    : clock([] { return SystemClock().continuous(); }), pause(rest), now([] { return SystemClock().now(); }) {
  for (const auto& layout : layouts) {
    std::vector<std::filesystem::path> folders;
    if (layout.kind == CleanupCacheLayout::Kind::application) {
      for (const char* name : {"Cache", "Code Cache", "GPUCache"}) folders.push_back(layout.root / name);
    } else if (layout.rootHoldsOnlyCaches) {
      folders.push_back(layout.root);
    }
    for (const auto& folder : folders) {
      const bool known = std::any_of(targets.begin(), targets.end(),
                                     [&](const Target& target) { return target.location.url == folder; });
      // Layouts can name the same folder; the first one keeps it, under its own application name.
      if (known) continue;
      targets.push_back({layout.applicationName,
                         {"application-cache:" + folder.string(), folder.filename().string(), folder,
                          anchorOf(folder, anchors)}});
    }
  }
}

ApplicationCacheOverviewService ApplicationCacheOverviewService::live() {
  const CleanupService cleanup = CleanupService::thisUsersFolders();
  return ApplicationCacheOverviewService(cleanup.cacheLayouts, cleanup.anchors);
}

ApplicationCacheOverview ApplicationCacheOverviewService::scan(std::stop_token stop) const {
  StorageMeasurementWorker worker(clock, kQuickLimits);
  const Clock::Instant overallDeadline = clock() + overallBudget;
  std::map<std::string, std::vector<StorageOverviewRow>> found;
  for (const auto& target : targets) {
    throwIfStopped(stop);
    const StorageOverviewLocation& location = target.location;
    if (clock() >= overallDeadline) {
      // Folders whose turn comes too late still get a row, so the group shows that they were not
      // measured.
      found[target.applicationName].push_back(rowOf(location, 0, 0, Status::unavailable, {Reason::timeLimit}));
      continue;
    }
    const std::string session = Uuid::random().text();
    // At 7.6 seconds into a budget of 8, a folder gets 400 ms instead of its 750.
    const Clock::Instant deadline = std::min(clock() + perLocationBudget, overallDeadline);
    StorageOverviewRow row;
    try {
      StorageMeasurementUpdate update = worker.begin(session, location, now(), stop);
      // Limits are checked between slices only, so the entry count can end above the maximum.
      while (!update.result && update.scannedEntries < maximumEntriesPerLocation && clock() < deadline) {
        update = worker.step(session, StorageMeasurementPace::slow, now(), stop);
        if (!update.result) pause(cooldown, stop);
      }
      // A stop during the last slice must not pass as a partial row.
      throwIfStopped(stop);
      // When both limits were reached, the entry limit is the one reported.
      const Reason limit = update.scannedEntries >= maximumEntriesPerLocation ? Reason::entryLimit : Reason::timeLimit;
      row = update.result ? *update.result
                          : rowOf(location, update.allocatedBytes, update.scannedEntries, Status::partial, {limit});
    } catch (...) {
      worker.cancel(session);
      throw;
    }
    if (row.status != Status::missing) found[target.applicationName].push_back(std::move(row));
    // Ends this folder's session before the shared worker begins the next one.
    worker.cancel(session);
  }
  ApplicationCacheOverview overview;
  // The map yields names in ascending order, which the overview promises, and has joined targets
  // of the same name.
  for (auto& [name, rows] : found) overview.groups.push_back({name, std::move(rows)});
  return overview;
}

}  // namespace vesk
